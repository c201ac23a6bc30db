#include "image/jpeg_decoder.h"

#include "image/format.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

// cJPEGSource ----------------------------------------------------------------

int cJPEGSource::read(void* dst, uint32_t len, bool* end)
{
    if (!buffer)
        return -1;
    if (atEnd) {
        *end = true;
        return 0;
    }
    if (uint64_t(position) + len < size) {
        std::memcpy(dst, buffer + position, len);
        position += len;
        return int(len);
    }
    uint32_t rest = position < size ? size - position : 0;
    if (rest)
        std::memcpy(dst, buffer + position, rest);
    atEnd = true;
    position = size;
    *end = true;
    return int(rest);
}

// cJPEGDecoder ---------------------------------------------------------------

namespace {

// Input is copied from the source in pieces of this size.
constexpr uint32_t INPUT_CHUNK = 16 * 1024;

// Lines decoded per libjpeg call and handed out one by one.
constexpr int LINE_BATCH = 16;

// What libjpeg may hold besides a store the size of the picture's lines.
constexpr uint64_t JPEG_WORK_BYTES = uint64_t(32) << 20;

} // namespace

struct cJPEGDecoderState {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_source_mgr input;
    std::jmp_buf recovery;

    cJPEGSourceBase* source = nullptr;
    int flags = 0;
    int error = 0;
    bool created = false;
    bool failed = false;
    bool started = false;
    bool stopped = false;
    bool inputRanOut = false;   // a fake end-of-image marker was fed
    bool dataShort = false;     // picture data was missing after that
    uint32_t wholeLines = 0;    // lines decoded from complete data, once dataShort
    uint32_t delivered = 0;     // lines handed out
    bool fromCMYK = false;
    bool intoRows = false;      // lines go straight into the caller's rows

    JSAMPARRAY lines = nullptr;
    int lineCount = 0;   // lines in the batch
    int lineNext = 0;    // next line of the batch to hand out

    JOCTET chunk[INPUT_CHUNK];
};

namespace {

cJPEGDecoderState* stateOf(j_common_ptr info)
{
    return static_cast<cJPEGDecoderState*>(info->client_data);
}

// A fatal libjpeg error returns to the recovery point of the operation that
// is running, with its message number as the error code.
[[noreturn]] void onError(j_common_ptr info)
{
    cJPEGDecoderState* state = stateOf(info);
    state->error = info->err->msg_code != 0 ? info->err->msg_code : -1;
    state->failed = true;
    std::longjmp(state->recovery, 1);
}

// Warnings and trace messages are not printed. The one that matters is the
// entropy decoder running into a marker that ends the picture data: the end
// of the image (the file's own, or the one fed after the input ran out) or
// any other marker but a restart marker, after which libjpeg would go on
// resynchronised. From there on the picture is incomplete.
void onMessage(j_common_ptr info, int level)
{
    cJPEGDecoderState* state = stateOf(info);
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(info);
    bool restart = d->unread_marker >= JPEG_RST0 && d->unread_marker <= JPEG_RST0 + 7;
    if (level != -1 || info->err->msg_code != JWRN_HIT_MARKER || restart || state->dataShort)
        return;
    state->dataShort = true;
    if (state->error == 0)
        state->error = state->inputRanOut ? JWRN_JPEG_EOF : JWRN_HIT_MARKER;
    // The row of blocks being decoded is incomplete; the rows above it are
    // whole. Upsampling that blends with the next chroma row makes the last
    // line above depend on the incomplete row too.
    uint32_t rowHeight = uint32_t(d->max_v_samp_factor) * DCTSIZE;
    bool blendsRows = false;
    for (int c = 0; c < d->num_components; ++c)
        blendsRows = blendsRows || d->comp_info[c].v_samp_factor < d->max_v_samp_factor;
    uint32_t whole = d->input_iMCU_row * rowHeight;
    if (blendsRows && d->do_fancy_upsampling && whole > 0)
        --whole;
    state->wholeLines = whole;
}

void onOutput(j_common_ptr) {}

void onInitSource(j_decompress_ptr) {}
void onTermSource(j_decompress_ptr) {}

boolean onFillInput(j_decompress_ptr info)
{
    cJPEGDecoderState* state = stateOf(reinterpret_cast<j_common_ptr>(info));
    bool end = false;
    int got = state->inputRanOut ? 0 : state->source->read(state->chunk, INPUT_CHUNK, &end);
    if (got <= 0) {
        // Out of input: an end-of-image marker lets libjpeg finish what it has.
        state->inputRanOut = true;
        state->chunk[0] = 0xFF;
        state->chunk[1] = JPEG_EOI;
        got = 2;
    }
    info->src->next_input_byte = state->chunk;
    info->src->bytes_in_buffer = size_t(got);
    return TRUE;
}

void onSkipInput(j_decompress_ptr info, long count)
{
    cJPEGDecoderState* state = stateOf(reinterpret_cast<j_common_ptr>(info));
    if (count <= 0)
        return;
    jpeg_source_mgr* input = info->src;
    while (size_t(count) > input->bytes_in_buffer) {
        count -= long(input->bytes_in_buffer);
        onFillInput(info);
        if (state->inputRanOut)
            return;   // leave the end marker to be read
    }
    input->next_input_byte += count;
    input->bytes_in_buffer -= size_t(count);
}

// Inverted CMYK (as image editors store it) to R, G, B, 255, in place.
void cmykToRGB(JSAMPROW line, JDIMENSION width)
{
    for (JDIMENSION i = 0; i < width; ++i) {
        uint8_t* p = line + 4 * i;
        uint32_t k = p[3];
        for (int c = 0; c < 3; ++c) {
            uint32_t v = p[c] * k + 128;
            p[c] = uint8_t((v + (v >> 8)) >> 8);
        }
        p[3] = 255;
    }
}

} // namespace

cJPEGDecoder::cJPEGDecoder(cJPEGSourceBase* source, int flags) : state(new cJPEGDecoderState)
{
    cJPEGDecoderState* s = state;
    s->source = source;
    s->flags = flags;
    if (!source) {
        s->error = JERR_INPUT_EMPTY;
        s->failed = true;
        return;
    }
    source->open();

    s->info.err = jpeg_std_error(&s->errors);
    s->errors.error_exit = onError;
    s->errors.emit_message = onMessage;
    s->errors.output_message = onOutput;
    s->info.client_data = s;
    if (setjmp(s->recovery))
        return;
    jpeg_create_decompress(&s->info);
    s->info.client_data = s;   // creation clears everything but err
    s->created = true;

    s->input.init_source = onInitSource;
    s->input.fill_input_buffer = onFillInput;
    s->input.skip_input_data = onSkipInput;
    s->input.resync_to_restart = jpeg_resync_to_restart;
    s->input.term_source = onTermSource;
    s->input.next_input_byte = nullptr;
    s->input.bytes_in_buffer = 0;
    s->info.src = &s->input;

    jpeg_read_header(&s->info, TRUE);
    // The frame header's size is checked before anything is sized by it.
    uint64_t pixels = uint64_t(s->info.image_width) * s->info.image_height;
    if (!imageFits(s->info.image_width, s->info.image_height)) {
        s->error = pixels == 0 ? JERR_EMPTY_IMAGE : JERR_IMAGE_TOO_BIG;
        s->failed = true;
        return;
    }
    // Pictures of several scans keep every coefficient until the end; that
    // store may not outgrow the lines it becomes, so a small file cannot make
    // libjpeg reserve gigabytes. Past the limit start() fails (there is no
    // backing store to fall back on).
    s->info.mem->max_memory_to_use = long(pixels * 4 + JPEG_WORK_BYTES);
}

cJPEGDecoder::~cJPEGDecoder()
{
    if (state->created)
        jpeg_destroy_decompress(&state->info);
    if (state->source)
        state->source->close();
    delete state;
}

int cJPEGDecoder::getError() const { return state->error; }
uint32_t cJPEGDecoder::getWidth() const { return state->created ? state->info.image_width : 0; }
uint32_t cJPEGDecoder::getHeight() const { return state->created ? state->info.image_height : 0; }
int cJPEGDecoder::getComponents() const { return state->created ? state->info.num_components : 0; }

int cJPEGDecoder::start()
{
    cJPEGDecoderState* s = state;
    if (s->failed || s->started)
        return -1;
    if (setjmp(s->recovery))
        return -1;
    switch (s->info.num_components) {
    case 1:
    case 3:
        s->info.out_color_space = s->intoRows ? JCS_EXT_BGR : JCS_EXT_RGBX;
        break;
    case 4:
        s->info.out_color_space = JCS_CMYK;
        s->fromCMYK = true;
        break;
    default:
        s->error = JERR_CONVERSION_NOTIMPL;
        s->failed = true;
        return -1;
    }
    jpeg_start_decompress(&s->info);
    if (s->info.output_components != (s->intoRows ? 3 : 4) || s->info.output_width != s->info.image_width ||
        s->info.output_height != s->info.image_height) {
        s->error = JERR_CONVERSION_NOTIMPL;
        s->failed = true;
        return -1;
    }
    if (!s->intoRows)
        s->lines = (*s->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s->info), JPOOL_IMAGE,
                                                s->info.output_width * 4, LINE_BATCH);
    s->started = true;
    return 0;
}

int cJPEGDecoder::decodeIntoRows()
{
    cJPEGDecoderState* s = state;
    if (s->failed || s->started || (s->info.num_components != 1 && s->info.num_components != 3))
        return -1;
    s->intoRows = true;
    return 0;
}

// Lines of a single-scan picture decoded after its data ran out are not
// pictures of anything: the decoder stops before them.
namespace {
bool pastTheData(const cJPEGDecoderState* s)
{
    return s->dataShort && s->delivered >= s->wholeLines && (s->flags & JPEG_DECODER_STOP_AT_END) &&
           !jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&s->info));
}
} // namespace

int cJPEGDecoder::readRows(uint8_t* const* rows, int count)
{
    cJPEGDecoderState* s = state;
    if (!s->started || s->failed || s->stopped || !s->intoRows || count <= 0)
        return 0;
    if (s->info.output_scanline >= s->info.output_height)
        return 0;
    size_t rowBytes = size_t(s->info.output_width) * 3;
    if (setjmp(s->recovery)) {
        // Which rows the failed call wrote is not known.
        for (int i = 0; i < count; ++i)
            std::memset(rows[i], 0, rowBytes);
        return 0;
    }
    int written = 0;
    while (written < count && s->info.output_scanline < s->info.output_height) {
        JDIMENSION got = jpeg_read_scanlines(&s->info, const_cast<JSAMPARRAY>(rows + written),
                                             JDIMENSION(count - written));
        if (got == 0)
            break;
        written += int(got);
    }
    int valid = 0;
    while (valid < written && !pastTheData(s)) {
        ++valid;
        ++s->delivered;
    }
    if (valid < written) {
        s->stopped = true;
        for (int i = valid; i < written; ++i)
            std::memset(rows[i], 0, rowBytes);
    }
    return valid;
}

int cJPEGDecoder::readLine(uint8_t** line, int* bytes)
{
    cJPEGDecoderState* s = state;
    if (!s->started || s->failed || s->stopped || s->intoRows)
        return -1;
    if (s->lineNext >= s->lineCount) {
        if (s->info.output_scanline >= s->info.output_height)
            return 1;
        if (setjmp(s->recovery))
            return -1;
        s->lineCount = int(jpeg_read_scanlines(&s->info, s->lines, LINE_BATCH));
        s->lineNext = 0;
        if (s->lineCount <= 0)
            return 1;
        if (s->fromCMYK)
            for (int i = 0; i < s->lineCount; ++i)
                cmykToRGB(s->lines[i], s->info.output_width);
    }
    if (pastTheData(s)) {
        s->stopped = true;
        return 1;
    }
    ++s->delivered;
    *line = s->lines[s->lineNext++];
    if (bytes)
        *bytes = int(s->info.output_width * 4);
    return 0;
}
