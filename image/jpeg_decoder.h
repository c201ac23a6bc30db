// jpeg_decoder.h - the JPEG decoder behind cFormatJPEG, scan line by scan line.
//
// The decoder reads a JPEG file only through a cJPEGSourceBase (normally a
// cJPEGSource over the whole file held in memory) and hands out one line of
// pixels at a time, top line first. The decoding itself is libjpeg-turbo's;
// this adapter keeps its error handling inside (nothing ends the process,
// nothing is printed) and reports through an error code instead.
//
// Call order:
//   cJPEGSource source(bytes, size);
//   cJPEGDecoder decoder(&source, JPEG_DECODER_STOP_AT_END);  // calls source.open()
//   if (decoder.getError() != 0) ...           // not a JPEG we can read
//   decoder.getWidth(), getHeight(), getComponents()
//   if (decoder.start() != 0) ...              // cannot decode
//   while (decoder.readLine(&line, &bytes) == 0) ...   // one line per call
//   ~cJPEGDecoder                              // calls source.close()
//
// Promises:
//  - Every line holds getWidth() pixels of 4 bytes: red, green, blue and a
//    fourth byte that is always 255. Three-component pictures (YCbCr or RGB)
//    come out as their colours; four-component pictures (CMYK or YCCK, stored
//    the inverted way common image editors write them) are converted to RGB.
//    One-component pictures decode as grey (the value repeated); any other
//    component count fails at start(). getComponents() tells what the file
//    holds.
//  - readLine returns 0 with a line, and non-zero once no line is left or an
//    error occurred. The line stays valid until the next call.
//  - getError() is 0 while nothing went wrong; otherwise it holds libjpeg's
//    message number of the fatal error. When the picture data ends before the
//    picture does, it holds JWRN_JPEG_EOF if the input ran out, else
//    JWRN_HIT_MARKER (a marker other than a restart marker cut the data
//    short). Other corrupt-data warnings are not errors: such pictures decode
//    as far as they go, like in every common viewer.
//  - Input that runs out is completed with an end-of-image marker, so a
//    truncated file yields the lines decoded so far. With the flag
//    JPEG_DECODER_STOP_AT_END, a single-scan picture whose data ends early
//    stops before the first line that the missing data would have held
//    (instead of delivering it grey); pictures of several scans (progressive)
//    deliver every line with whatever detail arrived.
//  - Pictures outside the image budget (format.h: sides, pixels) are refused
//    at construction (error code set). libjpeg's own memory is held to the
//    size of the picture's lines plus 32 MB: a picture of several scans whose
//    coefficient store would need more fails at start().
#pragma once
#include <cstdint>

// Where the decoder reads its input from. read() copies up to len bytes into
// dst and returns the number copied (or -1 without any input), setting *end
// once the input is exhausted. open() and close() bracket the decoder's use.
class cJPEGSourceBase {
public:
    virtual ~cJPEGSourceBase() = default;
    virtual int read(void* dst, uint32_t len, bool* end) = 0;
    virtual void open() {}
    virtual void close() {}
};

// A whole JPEG file in memory (the buffer is not owned).
class cJPEGSource : public cJPEGSourceBase {
public:
    const uint8_t* buffer = nullptr;
    uint32_t position = 0;   // next byte to deliver
    uint32_t size = 0;       // file length
    bool atEnd = false;      // the end has been reached

    cJPEGSource() = default;
    cJPEGSource(const uint8_t* bytes, uint32_t length) : buffer(bytes), size(length) {}

    // No buffer: -1. Already at the end: sets *end, returns 0. When the
    // request ends before the last byte: copies len bytes and returns len.
    // Otherwise copies what is left, marks the end (also when the request
    // ends exactly at the last byte), sets *end and returns the count.
    int read(void* dst, uint32_t len, bool* end) override;
    void open() override {}
    void close() override {}
};

// Flags of the decoder's constructor.
constexpr int JPEG_DECODER_STOP_AT_END = 1;   // see "Promises" above

struct cJPEGDecoderState;

class cJPEGDecoder {
public:
    cJPEGDecoder(cJPEGSourceBase* source, int flags);
    ~cJPEGDecoder();
    cJPEGDecoder(const cJPEGDecoder&) = delete;
    cJPEGDecoder& operator=(const cJPEGDecoder&) = delete;

    int getError() const;
    uint32_t getWidth() const;
    uint32_t getHeight() const;
    int getComponents() const;   // as stored in the file

    // Prepares decoding; 0 on success.
    int start();

    // 0 with *line pointing at the next line (and *bytes its length), or
    // non-zero when no line is left or an error occurred.
    int readLine(uint8_t** line, int* bytes);

    // Instead of readLine, for three-component and grey pictures: lines are
    // decoded straight into the caller's rows as blue, green, red, 3 bytes a
    // pixel (grey repeated). Ask before start(); 0, or -1 for another
    // component count.
    int decodeIntoRows();

    // Decodes the next lines into rows[0..count), top line first. Returns how
    // many hold picture lines; 0 once no line is left or an error occurred.
    // Rows the decoder wrote but does not count (lines past the data, a
    // failed call) are left zero.
    int readRows(uint8_t* const* rows, int count);

private:
    cJPEGDecoderState* state;
};
