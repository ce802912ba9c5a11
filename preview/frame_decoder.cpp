#include "preview/frame_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "avifile/file_facts.h"
#include "avifile/fourcc_text.h"
#include "avifile/vfw.h"
#include "split/times.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace preview {

namespace {

// A frame's bytes beyond this are not believed: no codec of a picture this tool shows needs
// them, and a damaged index must not make it allocate gigabytes.
constexpr std::int32_t kMaxFrameBytes = 64 << 20;
// Pictures a decoder may hold back before giving them out (B-frames, h264's reorder buffer):
// after the frame asked for, this many more are fed before the decoder is drained.
constexpr std::int32_t kReorderSlack = 16;
// Chunks after a key frame that a fresh decoder is fed to learn how many pictures are shown
// before the key frame's own (the leading B-frames of an open group come right after it).
constexpr std::int32_t kProbeChunks = 2 * kReorderSlack;
// Pictures kept for asking again (the key frame of a cut is asked for at every slider step).
constexpr std::size_t kCachedPictures = 32;

constexpr std::uint32_t BI_RGB = 0;

// The decoders' own log goes to standard error; every failure here is reported by its result
// instead, so the log is silenced once for the program.
void QuietLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string AvErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

}  // namespace

struct FrameDecoder::State {
    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (video) AVIStreamRelease(video);
    }

    PAVISTREAM video = nullptr;
    std::int32_t start = 0;   // dwStart: frame 0 is sample `start` of the stream
    std::int32_t length = 0;  // frames
    split::FrameClock clock;  // strh dwRate / dwScale
    avifile::StreamFormatFacts bitmap;  // its BITMAPINFOHEADER; biHeight > 0: rows bottom up
    std::uint32_t tag = 0;  // biCompression, or the stream header's handler when that is empty
    std::vector<std::uint32_t> palette;  // uncompressed frames of up to 8 bits a pixel
    bool bottomUp = false;               // uncompressed rows that the decoder gives bottom up
    PictureBox box;

    AVCodecContext* codec = nullptr;  // null: no decoder
    std::string noDecoder;            // why, when there is none
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;

    // Where the decoder stands: it was last fed from key frame `key` up to chunk `next` (not
    // included); drained: it has been told that no more chunks come, and must be flushed.
    std::int32_t key = -1;
    std::int32_t next = 0;
    bool drained = false;
    // Which frame each picture that comes out shows. The decoder gives its pictures in the
    // order they are shown, each with the number of the chunk that coded it (its pts). The
    // pictures coded from one key frame up to the next fill the frames from that key frame up
    // to the next, in the order they come, one frame each, leaving out dropped frames (no
    // bytes: they show the picture before them).
    std::int32_t group = -1;         // the key frame of the group whose pictures are coming out
    std::int32_t groupEnd = 0;       // the next key frame, or the length
    std::int32_t slot = 0;           // the frame the group's next picture shows; -1 while unknown
    bool ownSeen = false;            // the group's key frame's own picture has come out
    std::int32_t before = 0;         // the group's pictures that came out before it
    std::int32_t groupPictures = 0;  // the group\'s pictures that came out
    std::int32_t lastShown = -1;     // the last frame given a picture in this run
    std::int32_t lastPts = -1;
    // Per key frame, the pictures of its group that are shown before its own picture (B-frames
    // of an open group, coded after the key frame and referring to the frames before it), once
    // learnt by decoding into the group from the key frame before.
    std::map<std::int32_t, std::int32_t> leading;
    bool decodedAny = false;
    bool reorders = false;  // a picture has come out before one coded earlier

    // The frame being decoded for, and whether its picture has come.
    std::int32_t target = -1;
    bool found = false;

    std::vector<std::pair<std::int32_t, Picture>> cache;  // newest last

    const Picture* Cached(std::int32_t frameNumber) const {
        for (const auto& [f, picture] : cache) {
            if (f == frameNumber) return &picture;
        }
        return nullptr;
    }
    void Keep(std::int32_t frameNumber, Picture picture) {
        std::erase_if(cache, [frameNumber](const auto& c) { return c.first == frameNumber; });
        if (cache.size() == kCachedPictures) cache.erase(cache.begin());
        cache.emplace_back(frameNumber, std::move(picture));
    }

    std::int32_t KeyAtOrBefore(std::int32_t n) const {
        const std::int32_t at = AVIStreamFindSample(video, start + n, FIND_KEY | FIND_PREV);
        return at < 0 ? 0 : at - start;  // a stream that does not begin with a key frame
    }
    std::int32_t KeyAfter(std::int32_t n) const {
        const std::int32_t at = AVIStreamFindSample(video, start + n + 1, FIND_KEY | FIND_NEXT);
        return at < 0 || at - start > length ? length : at - start;
    }
    // The first frame at or after n that has bytes; the length when there is none.
    std::int32_t ShownAtOrAfter(std::int32_t n) const {
        if (n >= length) return length;
        const std::int32_t at = AVIStreamFindSample(video, start + n, FIND_ANY | FIND_NEXT);
        return at < 0 || at - start > length ? length : at - start;
    }
    // The frame of the picture that comes `count` pictures after frame `from`.
    std::int32_t ShownAfter(std::int32_t from, std::int32_t count) const {
        std::int32_t n = ShownAtOrAfter(from);
        for (; count > 0 && n < length; --count) n = ShownAtOrAfter(n + 1);
        return n;
    }
    // The pictures of group `k` shown before its key frame's own picture, when known: learnt,
    // or none in any group when the decoder gives every picture as soon as it is coded. The
    // first group has them too in a file cut from another at such a key frame.
    std::optional<std::int32_t> Leading(std::int32_t k) const {
        if (const auto it = leading.find(k); it != leading.end()) return it->second;
        if (decodedAny && !reorders && codec->has_b_frames == 0) return 0;
        return std::nullopt;
    }
    // The key frame to start decoding at for the picture of frame n: its group's key frame,
    // unless the picture is one of the group's leading pictures or it is not known whether it
    // is, which need the key frame before.
    std::int32_t StartFor(std::int32_t n) const {
        const std::int32_t k = KeyAtOrBefore(n);
        const std::optional<std::int32_t> lead = Leading(k);
        if (lead && n >= ShownAfter(k, *lead)) return k;
        return k == 0 ? 0 : KeyAtOrBefore(k - 1);
    }

    // Whether there is no decoder; then the outcome says so, and why.
    bool Lacking(FrameOutcome* outcome, std::string* why) const {
        if (codec) return false;
        *outcome = FrameOutcome::NoDecoder;
        *why = noDecoder;
        return true;
    }

    void Restart(std::int32_t keyFrame) {
        avcodec_flush_buffers(codec);
        key = keyFrame;
        next = keyFrame;
        drained = false;
        group = -1;
        lastShown = -1;
        lastPts = -1;
    }

    // Feeds chunk n to the decoder; false with *why when its bytes can't be read. A dropped frame
    // (no bytes) is not fed: an empty packet would tell the decoder that the stream has ended.
    bool Feed(std::int32_t n, std::string* why);
    // Takes every picture the decoder has ready and finds the frame each shows, converting and
    // keeping those of the target, of frames after it and key frames' own pictures; sets found
    // when the target's came.
    void Collect();
    bool Convert(const AVFrame& from, Picture* to);
};

bool FrameDecoder::State::Feed(std::int32_t n, std::string* why) {
    std::int32_t bytes = 0;
    std::int32_t samples = 0;
    HRESULT hr = AVIStreamRead(video, start + n, 1, nullptr, 0, &bytes, &samples);
    if (hr != AVIERR_OK || samples != 1) {
        *why = "frame " + std::to_string(n) + " is not in the file's index";
        return false;
    }
    if (bytes == 0) return true;
    if (bytes > kMaxFrameBytes) {
        *why = "frame " + std::to_string(n) + " claims " + std::to_string(bytes) + " bytes";
        return false;
    }
    av_packet_unref(packet);
    if (av_new_packet(packet, bytes) < 0) {
        *why = "out of memory";
        return false;
    }
    hr = AVIStreamRead(video, start + n, 1, packet->data, bytes, &bytes, &samples);
    if (hr != AVIERR_OK) {
        *why = "frame " + std::to_string(n) + " could not be read from the file";
        return false;
    }
    packet->pts = n;
    packet->dts = n;
    if (AVIStreamFindSample(video, start + n, FIND_KEY | FIND_PREV) == start + n) {
        packet->flags |= AV_PKT_FLAG_KEY;
    }
    if (!palette.empty()) {
        const std::size_t size = AVPALETTE_SIZE;
        if (std::uint8_t* side = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, size)) {
            std::memset(side, 0, size);
            std::memcpy(side, palette.data(), std::min(size, palette.size() * 4));
        }
    }
    // A frame the decoder refuses (damaged data) is left out; the frames after it may still
    // decode, as a player goes on after a bad frame.
    int sent = avcodec_send_packet(codec, packet);
    while (sent == AVERROR(EAGAIN)) {
        Collect();
        sent = avcodec_send_packet(codec, packet);
    }
    av_packet_unref(packet);
    decodedAny = true;
    return true;
}

void FrameDecoder::State::Collect() {
    while (avcodec_receive_frame(codec, frame) == 0) {
        const std::int64_t pts =
            frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        if (pts < 0 || pts >= length) {
            av_frame_unref(frame);
            continue;
        }
        const auto n = static_cast<std::int32_t>(pts);
        if (n < lastPts) reorders = true;
        lastPts = n;
        const std::int32_t k = KeyAtOrBefore(n);
        if (k != group) {
            // Into the next group. Its leading pictures are whole only when the decoder came
            // into it from the group before; in the group it started at, they are left out or
            // damaged, and its pictures are placed from the key frame's own picture on.
            group = k;
            groupEnd = KeyAfter(k);
            ownSeen = false;
            before = 0;
            groupPictures = 0;
            if (k != key) {
                slot = ShownAtOrAfter(k);  // entered whole from the group before
            } else if (k == 0 && !Leading(0)) {
                slot = ShownAtOrAfter(0);  // not known: the stream's pictures from its start
            } else {
                slot = -1;  // placed from the key frame's own picture on
            }
        }
        ++groupPictures;
        std::int32_t shows = -1;
        if (!ownSeen && n == group) {
            ownSeen = true;
            if (group != key) {
                leading[group] = before;
            } else if (const auto lead = Leading(group)) {
                slot = ShownAfter(group, *lead);
            }
        } else if (!ownSeen) {
            ++before;
        }
        if (slot >= 0 && slot < groupEnd) {
            shows = slot;
            slot = ShownAtOrAfter(slot + 1);
        }
        const bool wanted = shows >= target || (n == group && !Cached(shows));
        if (shows >= 0 && wanted) {
            Picture picture;
            if (Convert(*frame, &picture)) {
                Keep(shows, std::move(picture));
                if (shows == target) found = true;
            }
        }
        if (shows >= 0) lastShown = shows;
        av_frame_unref(frame);
    }
}

bool FrameDecoder::State::Convert(const AVFrame& from, Picture* to) {
    if (from.width <= 0 || from.height <= 0) return false;
    // Fit the box, keeping the frame's proportions (and its pixels' aspect, when it says).
    double aspect = static_cast<double>(from.width) / from.height;
    if (from.sample_aspect_ratio.num > 0 && from.sample_aspect_ratio.den > 0) {
        aspect *= av_q2d(from.sample_aspect_ratio);
    }
    int width = box.width;
    int height = static_cast<int>(width / aspect + 0.5);
    if (height > box.height) {
        height = box.height;
        width = static_cast<int>(height * aspect + 0.5);
    }
    width = std::clamp(width, 1, box.width);
    height = std::clamp(height, 1, box.height);

    scaler = sws_getCachedContext(scaler, from.width, from.height,
                                  static_cast<AVPixelFormat>(from.format), width, height,
                                  AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr);
    if (!scaler) return false;
    to->width = width;
    to->height = height;
    to->rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    const std::uint8_t* planes[AV_NUM_DATA_POINTERS];
    int strides[AV_NUM_DATA_POINTERS];
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        planes[i] = from.data[i];
        strides[i] = from.linesize[i];
    }
    if (bottomUp) {
        // Packed rows, last row first: read them from the end.
        planes[0] += static_cast<std::ptrdiff_t>(from.height - 1) * strides[0];
        strides[0] = -strides[0];
    }
    std::uint8_t* out[1] = {to->rgb.data()};
    const int outStride[1] = {width * 3};
    return sws_scale(scaler, planes, strides, 0, from.height, out, outStride) == height;
}

FrameDecoder::FrameDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
FrameDecoder::~FrameDecoder() = default;

std::unique_ptr<FrameDecoder> FrameDecoder::Open(const std::string& path, PictureBox box,
                                                 std::string* why) {
    std::string unused;
    if (!why) why = &unused;
    QuietLibraryLog();
    PAVIFILE file = nullptr;
    if (avifile::AVIFileOpenDetailed(&file, path.c_str(), why) != AVIERR_OK) {
        if (why->empty()) *why = "not an AVI file";
        return nullptr;
    }
    auto state = std::make_unique<State>();
    // The video stream that is cut, whose key frames the cut lands on.
    const std::int32_t cutVideo = avifile::AVIFileCutVideoStream(file);
    const HRESULT got =
        cutVideo < 0 ? AVIERR_NODATA : AVIFileGetStream(file, &state->video, 0, cutVideo);
    AVIFileRelease(file);
    if (got != AVIERR_OK) {
        *why = "the file has no video stream";
        return nullptr;
    }
    state->box = {std::max(box.width, 1), std::max(box.height, 1)};
    state->start = AVIStreamStart(state->video);
    state->length = AVIStreamLength(state->video);
    AVISTREAMINFOA info{};
    AVIStreamInfoA(state->video, &info, sizeof info);
    state->clock = {info.dwRate, info.dwScale};
    std::int32_t formatSize = 0;
    AVIStreamReadFormat(state->video, state->start, nullptr, &formatSize);
    std::vector<std::uint8_t> format(static_cast<std::size_t>(std::max(formatSize, 0)));
    if (!format.empty())
        AVIStreamReadFormat(state->video, state->start, format.data(), &formatSize);
    avifile::StreamFormatFacts& bi = state->bitmap;
    if (format.size() < avifile::kBitmapInfoHeaderSize ||
        avifile::AVIStreamFormatFacts(state->video, &bi) != AVIERR_OK ||
        bi.biSize < avifile::kBitmapInfoHeaderSize) {
        *why = "the video stream's format is too short";
        return nullptr;
    }
    state->tag = bi.biCompression != BI_RGB ? bi.biCompression : info.fccHandler;

    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    AVCodecID id = av_codec_get_id(tables, bi.biCompression);
    if (id == AV_CODEC_ID_NONE && info.fccHandler != 0)
        id = av_codec_get_id(tables, info.fccHandler);
    const AVCodec* decoder = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    // What the pictures are made of: a codec the library does not know, or one it has no
    // decoder for, makes a decoder without pictures.
    if (!decoder) {
        state->noDecoder = "no decoder for '" + avifile::FourCCText(state->tag) + "'";
        return std::unique_ptr<FrameDecoder>(new FrameDecoder(std::move(state)));
    }
    const bool uncompressed = id == AV_CODEC_ID_RAWVIDEO && bi.biCompression == BI_RGB;
    const std::size_t headerSize =
        std::clamp<std::size_t>(bi.biSize, avifile::kBitmapInfoHeaderSize, format.size());

    AVCodecContext* c = avcodec_alloc_context3(decoder);
    if (!c) {
        *why = "out of memory";
        return nullptr;
    }
    state->codec = c;
    c->codec_tag = bi.biCompression;
    c->width = bi.biWidth;
    c->height = bi.biHeight == INT32_MIN ? 0 : std::abs(bi.biHeight);
    c->bits_per_coded_sample = bi.biBitCount;
    // Slices only: threads that hold frames back would make each picture come later.
    c->thread_type = FF_THREAD_SLICE;
    c->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    if (uncompressed && bi.biBitCount <= 8) {
        // The palette follows the header: RGBQUADs (blue, green, red, unused).
        const std::size_t entries = std::min<std::size_t>(
            bi.biClrUsed != 0 ? bi.biClrUsed : std::size_t{1} << bi.biBitCount, 256);
        for (std::size_t i = 0; i < entries && headerSize + 4 * i + 3 < format.size(); ++i) {
            const std::uint8_t* q = format.data() + headerSize + 4 * i;
            state->palette.push_back(0xFF000000u | q[2] << 16 | q[1] << 8 | q[0]);
        }
    } else if (format.size() > headerSize) {
        // Codec set-up data follows the header.
        const std::size_t size = format.size() - headerSize;
        c->extradata = static_cast<std::uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata) {
            *why = "out of memory";
            return nullptr;
        }
        std::memcpy(c->extradata, format.data() + headerSize, size);
        c->extradata_size = static_cast<int>(size);
    }
    // Uncompressed frames of the platform's own kind are stored bottom up unless the height
    // says otherwise; the decoder gives them as stored.
    state->bottomUp = uncompressed && bi.biHeight > 0 && bi.biBitCount > 8;
    if (const int opened = avcodec_open2(c, decoder, nullptr); opened < 0) {
        state->noDecoder = "the decoder for '" + avifile::FourCCText(state->tag) +
                           "' does not take this stream (" + AvErrorText(opened) + ")";
        avcodec_free_context(&state->codec);
        return std::unique_ptr<FrameDecoder>(new FrameDecoder(std::move(state)));
    }
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->packet || !state->frame) {
        *why = "out of memory";
        return nullptr;
    }
    return std::unique_ptr<FrameDecoder>(new FrameDecoder(std::move(state)));
}

std::int32_t FrameDecoder::VideoLength() const {
    return state_->length;
}

std::int32_t FrameDecoder::KeyFrameAtOrBefore(std::int32_t frame) const {
    if (frame < 0 || frame >= state_->length) return -1;
    const std::int32_t found =
        AVIStreamFindSample(state_->video, state_->start + frame, FIND_KEY | FIND_PREV);
    return found < 0 ? -1 : found - state_->start;
}

std::int32_t FrameDecoder::FrameTime(std::int32_t frame) const {
    if (frame < 0 || frame > state_->length) return -1;
    // The window's lines and its "Cut at" box count time from the video's first frame, rounded
    // up to the millisecond; the captions must name the same time for the same frame.
    if (state_->clock.valid()) {
        return static_cast<std::int32_t>(
            std::min<std::int64_t>(split::FrameStartMs(frame, state_->clock), INT32_MAX));
    }
    const std::int32_t first = AVIStreamSampleToTime(state_->video, state_->start);
    const std::int32_t at = AVIStreamSampleToTime(state_->video, state_->start + frame);
    return first < 0 || at < 0 ? -1 : at - first;
}

std::string FrameDecoder::CodecTag() const {
    return avifile::FourCCText(state_->tag);
}

bool FrameDecoder::HasDecoder() const {
    return state_->codec != nullptr;
}

FramePicture FrameDecoder::Decode(std::int32_t frame, const std::function<bool()>& stop) {
    State& s = *state_;
    FramePicture result;
    if (s.Lacking(&result.outcome, &result.why)) return result;
    if (frame < 0 || frame >= s.length) {
        result.why = "frame " + std::to_string(frame) + " is outside the video";
        return result;
    }
    // A dropped frame shows the one before it.
    const std::int32_t withData =
        AVIStreamFindSample(s.video, s.start + frame, FIND_ANY | FIND_PREV) - s.start;
    const std::int32_t target = withData >= 0 ? withData : frame;
    if (const Picture* cached = s.Cached(target)) {
        result.outcome = FrameOutcome::Decoded;
        result.picture = *cached;
        return result;
    }
    const auto found = [&s] { return s.found; };
    if (!Run(target, found, stop, &result)) return result;
    // Before the stream's first picture (its first group's leading pictures have nothing to
    // refer to), that picture is shown; where a group gave fewer pictures than its frames, the
    // last it gave stays on.
    const std::int32_t k = s.KeyAtOrBefore(target);
    if (const auto lead = s.Leading(0); !s.found && k == 0 && lead && *lead > 0) {
        if (const std::int32_t first = s.ShownAfter(0, *lead); target < first) {
            return Decode(first, stop);
        }
    }
    if (!s.found && s.lastShown >= k && s.lastShown < target) return Decode(s.lastShown, stop);
    if (!s.found) {
        result.why = "frame " + std::to_string(frame) + " did not decode into a picture";
        return result;
    }
    result.outcome = FrameOutcome::Decoded;
    result.picture = *s.Cached(target);
    return result;
}

FrameDecoder::PartStart FrameDecoder::StartOfPart(std::int32_t key,
                                                  const std::function<bool()>& stop) {
    State& s = *state_;
    PartStart start;
    if (s.Lacking(&start.outcome, &start.why)) return start;
    if (key < 0 || key >= s.length || s.KeyAtOrBefore(key) != key) {
        start.why = "frame " + std::to_string(key) + " is no key frame";
        return start;
    }
    if (!s.Leading(key)) {
        FramePicture result;
        if (!Run(
                key, [&s, key] { return s.Leading(key).has_value(); }, stop, &result)) {
            start.outcome = result.outcome;
            start.why = result.why;
            return start;
        }
    }
    const std::optional<std::int32_t> lead = s.Leading(key);
    if (!lead) {
        start.why = "frame " + std::to_string(key) + " did not decode into a picture";
        return start;
    }
    start.outcome = FrameOutcome::Decoded;
    start.needEarlier = *lead;
    start.firstPicture = std::min(s.ShownAfter(key, *lead), s.length - 1);
    return start;
}

bool FrameDecoder::Run(std::int32_t target, const std::function<bool()>& done,
                       const std::function<bool()>& stop, FramePicture* result) {
    State& s = *state_;
    // Going on from where the decoder stands needs a start no later than where it stands, and
    // a target not yet passed; otherwise it starts again.
    const auto goesOn = [&s, target](std::int32_t from) {
        return s.key >= 0 && !s.drained && s.key <= from && s.next >= from && s.lastShown < target;
    };
    // Whether the target's group has pictures shown before its key frame's own is learnt
    // either way: by going on into the group from the one before, when the decoder is there,
    // or else from a short decode of the group's start (far less than the group before).
    if (const std::int32_t k = s.KeyAtOrBefore(target);
        !s.Leading(k) && (k == 0 || !goesOn(s.KeyAtOrBefore(k - 1)))) {
        if (!Probe(k, stop, result) && result->outcome == FrameOutcome::Stopped) return false;
    }
    const std::int32_t from = s.StartFor(target);
    if (!goesOn(from)) s.Restart(from);
    s.target = target;
    s.found = false;
    const std::int32_t feedEnd = s.KeyAfter(s.KeyAtOrBefore(target)) + kReorderSlack;
    while (!done()) {
        if (stop && stop()) {
            result->outcome = FrameOutcome::Stopped;
            return false;
        }
        if (s.next < s.length && s.next < feedEnd) {
            if (!s.Feed(s.next, &result->why)) {
                s.Restart(from);
                return false;
            }
            ++s.next;
        } else if (!s.drained) {
            avcodec_send_packet(s.codec, nullptr);  // no more chunks: give out every picture
            s.drained = true;
        } else {
            break;
        }
        s.Collect();
    }
    return true;
}

bool FrameDecoder::Probe(std::int32_t key, const std::function<bool()>& stop,
                         FramePicture* result) {
    State& s = *state_;
    // Started afresh at the key frame, a decoder leaves out the pictures that refer to frames
    // before it, or gives them damaged before the key frame's own picture. Once it has been
    // told that no more chunks come, every other picture of the chunks it was fed has come
    // out: those it left out and those it gave before the key frame's own are the pictures
    // shown before it. They are coded just after the key frame, before the decoder gives the
    // key frame's own picture (it waits for the pictures shown before it) and well within twice
    // as many chunks as it took, or kProbeChunks.
    s.Restart(key);
    s.target = s.length;  // no picture is wanted
    std::int32_t end = std::min(s.KeyAfter(key), key + kProbeChunks);
    std::int32_t fed = 0;
    bool ownSeen = false;
    while (s.next < end) {
        if (stop && stop()) {
            result->outcome = FrameOutcome::Stopped;
            return false;
        }
        const bool hasBytes = s.ShownAtOrAfter(s.next) == s.next;
        if (!s.Feed(s.next, &result->why)) {
            s.Restart(key);
            return false;
        }
        ++s.next;
        if (hasBytes) ++fed;
        s.Collect();
        if (s.Leading(key)) return true;  // a decoder that gives each picture as it is coded
        if (!ownSeen && s.group == key && s.ownSeen) {
            ownSeen = true;
            end = std::min(end, key + 2 * (s.next - key) + 2);
        }
    }
    avcodec_send_packet(s.codec, nullptr);
    s.drained = true;
    s.Collect();
    if (s.group != key || !s.ownSeen) return false;  // nothing to learn from
    s.leading[key] = s.before + std::max(fed - s.groupPictures, 0);
    return true;
}

FrameDecoder* SourceDecoder::For(const std::string& path, std::uint64_t generation) {
    if (!tried_ || path != path_ || generation != generation_) {
        decoder_.reset();
        why_.clear();
        decoder_ = FrameDecoder::Open(path, box_, &why_);
        path_ = path;
        generation_ = generation;
        tried_ = true;
    }
    return decoder_.get();
}

void SourceDecoder::Close() {
    decoder_.reset();
    tried_ = false;
}

}  // namespace preview
