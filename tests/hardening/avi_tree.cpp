/*
 * Turns a flat RIFF buffer into a tree of nodes and back, so that a test can change the tree in
 * between. Parsing recurses into lists and copies chunk bodies into their nodes; serializing works
 * the sizes out afresh from the contents. The lookups walk the tree by name and throw when nothing
 * matches. The recorded start offsets come from parsing alone, so after an edit they still
 * describe the old bytes.
 */
#include "avi_tree.h"

#include <stdexcept>

namespace hardening {

// Short text is padded with spaces and the first character goes into the lowest byte, so the
// result compares equal to Get32 of the same letters in a file.
std::uint32_t FourCC(std::string_view text) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(i < text.size() ? text[i] : ' ');
        v |= static_cast<std::uint32_t>(c) << (8 * i);
    }
    return v;
}

std::uint32_t Get32(const Bytes& b, std::uint64_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | std::to_integer<std::uint32_t>(b.at(at + i));
    return v;
}

void Put32(Bytes& b, std::uint64_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::byte>((value >> (8 * i)) & 0xff);
}

void Put16(Bytes& b, std::uint64_t at, std::uint16_t value) {
    b.at(at) = static_cast<std::byte>(value & 0xff);
    b.at(at + 1) = static_cast<std::byte>(value >> 8);
}

std::string Node::name() const {
    const std::uint32_t v = isList() ? listType : id;
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

namespace {

std::vector<Node> ParseRange(const Bytes& b, std::uint64_t begin, std::uint64_t end) {
    std::vector<Node> nodes;
    while (end >= begin + 8) {
        Node n;
        n.start = begin;
        n.id = Get32(b, begin);
        const std::uint64_t size = Get32(b, begin + 4);
        // A size running past the end is clipped, so a cut-off last chunk keeps the bytes that are
        // there.
        const std::uint64_t bodyEnd = std::min<std::uint64_t>(begin + 8 + size, end);
        if (n.id == FourCC("RIFF") || n.id == FourCC("LIST")) {
            if (size < 4 || bodyEnd < begin + 12) break;
            n.listType = Get32(b, begin + 8);
            n.children = ParseRange(b, begin + 12, bodyEnd);
        } else {
            n.payload.assign(b.begin() + static_cast<std::ptrdiff_t>(begin + 8),
                             b.begin() + static_cast<std::ptrdiff_t>(bodyEnd));
        }
        nodes.push_back(std::move(n));
        // Steps by the declared size, plus a pad byte when it is odd: size 5 moves on 8 + 5 + 1 =
        // 14 bytes. After a clipped chunk this passes the end and stops the loop.
        begin += 8 + size + (size & 1);
    }
    return nodes;
}

void Append(Bytes& out, const Node& n) {
    const std::size_t at = out.size();
    out.resize(at + 8);
    Put32(out, at, n.id);
    if (n.isList()) {
        out.resize(at + 12);
        Put32(out, at + 8, n.listType);
        for (const Node& c : n.children) Append(out, c);
    } else {
        out.insert(out.end(), n.payload.begin(), n.payload.end());
    }
    // Counts the list type and the children's pad bytes, but neither this header nor this node's
    // own pad.
    const std::size_t size = out.size() - at - 8;
    Put32(out, at + 4, static_cast<std::uint32_t>(size));
    if (size & 1) out.push_back(std::byte{0});
}

}  // namespace

std::vector<Node> ParseTree(const Bytes& bytes) {
    return ParseRange(bytes, 0, bytes.size());
}

Bytes Serialize(const std::vector<Node>& top) {
    Bytes out;
    for (const Node& n : top) Append(out, n);
    return out;
}

Node& Find(std::vector<Node>& top, std::string_view path) {
    std::vector<Node>* level = &top;
    Node* found = nullptr;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        int nth = 0;
        if (const std::size_t hash = part.find('#'); hash != std::string_view::npos) {
            nth = std::stoi(std::string(part.substr(hash + 1)));
            part = part.substr(0, hash);
        }
        found = nullptr;
        for (Node& n : *level) {
            // The count drops only on a matching name, so "#3" passes over three matches and takes
            // the fourth.
            if (n.name() == part && nth-- == 0) {
                found = &n;
                break;
            }
        }
        if (!found) throw std::runtime_error("no node '" + std::string(part) + "'");
        level = &found->children;
    }
    if (!found) throw std::runtime_error("empty path");
    // Points into the tree's vectors, so adding or removing siblings can leave it dangling.
    return *found;
}

std::size_t FirstMoviChild(const Node& movi, std::string_view kind, int nth) {
    for (std::size_t i = 0; i < movi.children.size(); ++i) {
        const std::string name = movi.children[i].name();
        if (!movi.children[i].isList() && name.substr(2) == kind && nth-- == 0) return i;
    }
    throw std::runtime_error("no movi chunk of kind " + std::string(kind));
}

}  // namespace hardening
