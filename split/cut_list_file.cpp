/*
 * Reads lists of cuts, with names for the parts, from text and writes them back as a plain list,
 * chapter lines or CSV. ReadCutListFile loads the bytes and passes them to ReadCutList, which
 * settles the form at the first line with content, turns each line into a start, an optional end
 * and a name, and adds them as cuts. WriteCutList goes the other way and quotes CSV names so that
 * they read back unchanged. Both keep to one rule: n cuts make n + 1 parts, and names[k] belongs
 * to the part that begins at cuts[k - 1].
 */
#include "split/cut_list_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "res/translation.h"

namespace split {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Takes off spaces and tabs only; the result is a view into the same text. A carriage return is
// not a blank here, so ReadCutList removes it beforehand.
std::string_view Trimmed(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Changes ASCII letters only, so the result does not depend on the locale and UTF-8 bytes stay
// whole.
std::string Lower(std::string_view s) {
    std::string lower(s);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The fields of a CSV line; nullopt, with why, for a quote left open or text after a closing
// quote.
std::optional<std::vector<std::string>> CsvFields(std::string_view line, std::string* why) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    for (;;) {
        std::string field;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    *why = res::Translate("a quoted field without its closing '\"'");
                    return std::nullopt;
                }
                if (line[i] == '"') {
                    // A doubled quote stands for one quote and the field goes on; a single one
                    // closes it.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i < line.size() && line[i] != ',') {
                *why = res::Translate("text after a quoted field's closing '\"'");
                return std::nullopt;
            }
        } else {
            const std::size_t comma = line.find(',', i);
            field = std::string(Trimmed(line.substr(
                i, comma == std::string_view::npos ? std::string_view::npos : comma - i)));
            i = comma == std::string_view::npos ? line.size() : comma;
        }
        fields.push_back(std::move(field));
        // Tested after the field is stored, so a comma at the end of the line still gives a last,
        // empty field.
        if (i >= line.size()) return fields;
        ++i;  // the comma
    }
}

bool IsStart(const TimeSpec& time) {
    return time.value == 0;
}

// A time's text for messages: what was typed, and where.
std::string Where(std::string_view typed, std::size_t line) {
    return res::Format(res::Translate("%s (line %s)"), {typed, std::to_string(line)});
}

// "h:mm:ss" and the fraction of a second, without trailing zeros; minutes without hours when
// short is set and the time is under an hour ("1:05").
std::string TimeText(std::int64_t nanos, bool shortForm) {
    // With 90,500,000,000 nanoseconds the seconds are 90 and the fraction 500,000,000: "1:30.5" in
    // the short form, "0:01:30.5" in the long one.
    const std::int64_t seconds = nanos / kNanosPerSecond;
    std::int64_t fraction = nanos % kNanosPerSecond;
    char text[64];
    if (shortForm && seconds < 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(
            text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    }
    std::string result = text;
    if (fraction != 0) {
        char digits[16];
        // Padded to nine digits before the zeros at the end go: 5 milliseconds must become ".005",
        // not ".5".
        std::snprintf(digits, sizeof digits, "%09lld", static_cast<long long>(fraction));
        std::string f = digits;
        while (!f.empty() && f.back() == '0') f.pop_back();
        result += "." + f;
    }
    return result;
}

std::string SpecText(const TimeSpec& time, bool chapters, FrameClock clock) {
    if (!time.isFrame) return TimeText(time.value, chapters);
    if (chapters && clock.valid()) {
        __extension__ using U = unsigned __int128;
        // Frame 250 with scale 1 and rate 25 is 10 seconds, "0:10". The product can exceed 64
        // bits, hence the wide type; valid() is asked first because rate is the divisor. The
        // division rounds down.
        const U nanos = static_cast<U>(time.value) * clock.scale * kNanosPerSecond / clock.rate;
        return TimeText(static_cast<std::int64_t>(nanos), true);
    }
    // Without a usable clock a frame can't be turned into a time, so it stays a frame number even
    // among chapter lines.
    return "f" + std::to_string(time.value);
}

std::string CsvField(const std::string& text) {
    // Blanks at either end need quotes too, since CsvFields trims an unquoted field.
    if (text.find_first_of(",\"") == std::string::npos && Trimmed(text) == text) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

// Gives the reason a name can't be used, or nullopt when it can. An empty name passes: it means
// the part has no name of its own.
std::optional<std::string> PartNameProblem(std::string_view name) {
    if (name.find('/') != std::string_view::npos) {
        return res::Format(
            res::Translate("the name '%s' holds a '/': a part's name is a file name, not a path"),
            {name});
    }
    if (name == "." || name == "..") {
        return res::Format(res::Translate("the name '%s' is no file name"), {name});
    }
    for (char c : name) {
        // The cast matters where char is signed: UTF-8 bytes would be negative there and pass for
        // control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return res::Format(res::Translate("the name '%s' holds a control character"), {name});
        }
    }
    return std::nullopt;
}

// The times are not checked for order in the line form, and a list naming just the first part
// comes back with no cuts at all, so the caller has to look at both.
std::variant<CutList, CutListRefused> ReadCutList(std::string_view text) {
    CutList list;
    if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    enum class Form { Unknown, Lines, Csv } form = Form::Unknown;
    bool any = false;
    // The end the previous CSV line gave, to compare with the next start.
    std::optional<TimeSpec> pendingEnd;
    std::size_t pendingEndLine = 0;

    // Adds a part beginning at start (a cut unless it is the first and at the video's start).
    const auto addPart = [&](const TimeSpec& start, std::string name) {
        // "0 Intro" then "1:05 Main" gives the one cut 1:05 and the names Intro and Main. Without
        // the first line, an unnamed first part is put in, so names stays one longer than cuts.
        if (!any && IsStart(start)) {
            list.names.assign(1, std::move(name));
        } else {
            if (list.names.empty()) list.names.emplace_back();
            list.cuts.push_back(start);
            list.names.push_back(std::move(name));
        }
        any = true;
    };
    const auto refuse = [](std::size_t line, std::string why) {
        return CutListRefused{line, std::move(why)};
    };

    std::size_t number = 0;
    for (std::size_t from = 0; from < text.size();) {
        ++number;
        const std::size_t newline = text.find('\n', from);
        std::string_view line =
            text.substr(from, newline == std::string_view::npos ? newline : newline - from);
        from = newline == std::string_view::npos ? text.size() : newline + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find('\0') != std::string_view::npos) {
            return refuse(number, res::Translate("a NUL byte: this is not a text file"));
        }
        line = Trimmed(line);
        // Skipped lines have been counted already, so the numbers in messages match what an editor
        // shows.
        if (line.empty() || line.front() == '#') continue;

        std::string why;
        // Settled once, by the first line that is neither blank nor a remark; later lines are read
        // in that form whatever they look like.
        if (form == Form::Unknown) {
            // CSV when the text before the first comma is a time, or the header's "start".
            const std::size_t comma = line.find(',');
            const std::string first = Lower(Trimmed(line.substr(0, comma)));
            if (comma != std::string_view::npos &&
                (first == "start" || first == "\"start\"" || ParseTime(first, nullptr))) {
                form = Form::Csv;
                if (first == "start" || first == "\"start\"") continue;
            } else {
                form = Form::Lines;
            }
        }

        TimeSpec start;
        std::optional<TimeSpec> end;
        std::string name;
        if (form == Form::Csv) {
            auto fields = CsvFields(line, &why);
            if (!fields) return refuse(number, why);
            if (fields->size() > 3) {
                return refuse(number, res::Translate("more than three fields (start,end,name)"));
            }
            // Fills up missing fields with empty ones, so that the end and the name can be read
            // below without a test.
            fields->resize(3);
            auto time = ParseTime((*fields)[0], &why);
            if (!time) return refuse(number, why);
            start = std::move(*time);
            if (!(*fields)[1].empty()) {
                auto until = ParseTime((*fields)[1], &why);
                if (!until) return refuse(number, why);
                end = std::move(*until);
            }
            name = std::move((*fields)[2]);
        } else {
            const std::size_t space = line.find_first_of(" \t");
            const std::string_view typed = line.substr(0, space);
            auto time = ParseTime(typed, &why);
            if (!time) {
                if (typed.find(',') != std::string_view::npos) {
                    why = res::Format(res::Translate("%s; a line with commas is read as CSV only "
                                                     "when the file's first line is"),
                                      {why});
                }
                return refuse(number, why);
            }
            start = std::move(*time);
            std::string_view rest =
                space == std::string_view::npos ? std::string_view() : Trimmed(line.substr(space));
            // Takes one hyphen, en dash or em dash between time and name, if a blank or the line's
            // end follows: "0:10 - Intro" gives "Intro", but "0:10 -5 degrees" keeps its "-5".
            for (std::string_view dash : {"-", "\xE2\x80\x93", "\xE2\x80\x94"}) {
                if (StartsWith(rest, dash) &&
                    (rest.size() == dash.size() || rest[dash.size()] == ' ' ||
                     rest[dash.size()] == '\t')) {
                    rest = Trimmed(rest.substr(dash.size()));
                    break;
                }
            }
            name = std::string(rest);
        }
        if (const auto problem = PartNameProblem(name)) return refuse(number, *problem);
        // Kept aside because start.text gets the line number added, which the message below gives
        // separately.
        const std::string typed = start.text;
        start.text = Where(typed, number);

        if (pendingEnd) {
            // The previous part ends before this one begins: the stretch between is a part too.
            const bool sameKind = pendingEnd->isFrame == start.isFrame;
            // Rows 0:00,0:10,A and 0:20,0:30,B leave a gap: an unnamed part is added at 0:10, then
            // B at 0:20. Equal times need no extra cut. A time and a frame number can't be
            // compared without a frame rate, so both are kept.
            if (!sameKind || pendingEnd->value != start.value) {
                if (sameKind && pendingEnd->value > start.value) {
                    return refuse(number,
                                  res::Format(res::Translate("this part begins at %s, before the "
                                                             "part of line %s ends"),
                                              {typed, std::to_string(pendingEndLine)}));
                }
                addPart(*pendingEnd, "");
            }
            pendingEnd.reset();
        }
        if (end) {
            if (end->isFrame == start.isFrame && end->value <= start.value) {
                return refuse(
                    number,
                    res::Format(res::Translate("the end %s is not after the start"), {end->text}));
            }
            end->text = Where(end->text, number);
            pendingEnd = std::move(end);
            pendingEndLine = number;
        }
        addPart(start, std::move(name));
    }
    // The last row's end is a cut as well: what follows it becomes an unnamed part.
    if (pendingEnd) addPart(*pendingEnd, "");
    if (!any) return refuse(0, res::Translate("no time in it"));
    return list;
}

std::variant<CutList, CutListRefused> ReadCutListFile(const std::string& path) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return CutListRefused{0, std::strerror(errno)};
    struct stat st {};
    // A folder can be opened for reading and would fail at the first read, so it is told apart
    // here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (!standardInput) ::close(fd);
        return CutListRefused{0, res::Translate("it is a folder")};
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Saved first, since close may change errno.
            const int error = errno;
            if (!standardInput) ::close(fd);
            return CutListRefused{0, std::strerror(error)};
        }
        if (got == 0) break;
        // Tested before appending, so an endless input is given up at the limit; a text of just
        // that size is still read.
        if (text.size() + static_cast<std::size_t>(got) > kMaxCutListBytes) {
            if (!standardInput) ::close(fd);
            return CutListRefused{
                0, res::Format(res::Translate("longer than %s MiB: this is no cut list"),
                               {std::to_string(kMaxCutListBytes >> 20)})};
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (!standardInput) ::close(fd);
    return ReadCutList(text);
}

std::string WriteCutList(const CutList& list, CutListForm form, FrameClock clock) {
    const auto nameOf = [&list](std::size_t k) {
        return k < list.names.size() ? list.names[k] : std::string();
    };
    const bool chapters = form == CutListForm::Chapters;
    std::string text;
    if (form == CutListForm::Csv) text += "start,end,name\n";
    // Runs one past the last cut, because the last part has no cut at its end.
    for (std::size_t k = 0; k <= list.cuts.size(); ++k) {
        const std::string name = nameOf(k);
        // The first part: a line only where it has a name, or where chapters must begin at 0.
        if (k == 0 && name.empty() && form == CutListForm::Plain) continue;
        const std::string start =
            k == 0 ? (chapters ? "0:00" : "0") : SpecText(list.cuts[k - 1], chapters, clock);
        switch (form) {
            case CutListForm::Plain:
            case CutListForm::Chapters:
                text += start + (name.empty() ? "" : " " + name) + "\n";
                break;
            case CutListForm::Csv: {
                // The same cut ends this row and begins the next, so reading it back finds no gap;
                // the last end stays empty.
                const std::string end =
                    k < list.cuts.size() ? SpecText(list.cuts[k], false, clock) : "";
                text += start + "," + end + "," + CsvField(name) + "\n";
                break;
            }
        }
    }
    return text;
}

}  // namespace split
