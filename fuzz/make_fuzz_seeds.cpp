// Writes the seed corpus of every fuzz target: make_fuzz_seeds FOLDER makes FOLDER/<target>/.
#include <cstdio>
#include <filesystem>
#include <string>

#include "picture_writers.h"

using namespace picture_writers;
namespace fs = std::filesystem;

namespace {

TruePicture Colours(int width, int height) {
    TruePicture picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.push_back({std::uint8_t(x * 37), std::uint8_t(y * 59), std::uint8_t((x ^ y) * 13)});
    return picture;
}

IndexedPicture Indexed(int width, int height, int colours) {
    IndexedPicture picture{width, height, {}, {}};
    for (int i = 0; i < width * height; ++i) picture.pixels.push_back(std::uint8_t((i / 3 + i % 7) % colours));
    for (int i = 0; i < colours; ++i) picture.colours.push_back({std::uint8_t(i * 5), std::uint8_t(255 - i), std::uint8_t(i)});
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* target : {"bmp", "gif", "jpeg", "png", "webp", "reg_file", "cam_list", "fetch_address", "download_item",
                               "http_response", "exchange_wire", "camera_stream"})
        fs::create_directories(root / target);
    const std::string jpeg = JpegFile(Colours(8, 8));
    WriteFile(root / "http_response/ok.txt", "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                                 std::to_string(jpeg.size()) + "\r\nLast-Modified: Mon\r\n\r\n" + jpeg);
    WriteFile(root / "http_response/unannounced.txt", "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n\r\nGIF89a");
    WriteFile(root / "http_response/notfound.txt", "HTTP/1.1 404 Not Found\r\nContent-Type: image/jpeg\r\nContent-Length: 4\r\n\r\nabcd");
    WriteFile(root / "http_response/chunked.txt",
              "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n");
    WriteFile(root / "http_response/redirect.txt", "HTTP/1.1 302 Found\r\nLocation: /other.jpg\r\nContent-Length: 0\r\n\r\n");
    // Video answers: the video readers ask the same peer again, and take whatever it says.
    WriteFile(root / "http_response/playlist.txt", "HTTP/1.0 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n\r\n"
                                                   "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nseg.ts\n");
    WriteFile(root / "http_response/video.txt", std::string("HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\n\r\n") +
                                                    std::string("\0\0\0\x18" "ftypisom\0\0\x02\0isommp41", 24));
    WriteFile(root / "http_response/busy.txt", "HTTP/1.1 503 Busy\r\nRetry-After: Fri, 15 Jan 2027 08:05:00 GMT\r\n\r\n");
    WriteFile(root / "http_response/unchanged.txt",
              "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nLast-Modified: Tue, 01 Jan 2002 10:00:00 GMT\r\n\r\nx");
    WriteFile(root / "camera_stream/lengths.txt", "multipart/x-mixed-replace; boundary=frame\n--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                                  std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg + "\r\n--frame\r\n");
    WriteFile(root / "camera_stream/delimited.txt", "multipart/x-mixed-replace;boundary=\"--my\"\npre\r\n--my\r\n\r\n\r\n--my\r\n"
                                                    "Content-Type: image/jpeg\r\n\r\n" + jpeg + "\n--my--\r\n");
    // A posted and a sent window message ("KVW1", kind, message, reserved, wParam, lParam).
    const std::string post("\x00\x31\x57\x56\x4b\x01\x00\x00\x00\x64\x04\x00\x00\x00\x00\x00\x00"
                           "\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 33);
    WriteFile(root / "exchange_wire/post.bin", post);
    std::string send = post;
    send[5] = 2;
    WriteFile(root / "exchange_wire/send.bin", send);
    // A conversation: connect to a topic, then ask for two items (lengths are 32-bit, little-endian).
    const std::string conversation("\x01" "C\x0c\x00\x00\x00" "DownloadInfo"
                                   "R\x01\x00\x00\x00\x01\x00\x00\x00" "1"
                                   "R\x01\x00\x00\x00\x00\x00\x00\x00", 1 + 17 + 10 + 9);
    WriteFile(root / "exchange_wire/conversation.bin", conversation);
    WriteFile(root / "fetch_address/full.txt", "http://user:pass@host.example:8080/cams/p.jpg?x=1");
    WriteFile(root / "fetch_address/v6.txt", "https://[::1]:81/p");
    WriteFile(root / "fetch_address/bare.txt", "http://host");
    WriteFile(root / "download_item/three.txt", "movie.avi|http://host/movie.avi|45%|1.2 MB/s|");
    WriteFile(root / "download_item/two.txt", "a|b|");
    const std::string zero(1, '\0');
    WriteFile(root / "cam_list/three.txt",
              "Harbour|http://host/h.jpg|3:04:05 PM - 1/2/01|Success|JPG|1|http://ref/|Tue, 01 Jan 2002|0|"
              "Bridge|http://host/b.gif|??:??|Unknown|???|0|||7|" + zero + "Bridge" + zero + "GIF\x04");
    WriteFile(root / "cam_list/cut.txt", "Solo|http://x/y.jpg|12:30:00 AM - 1/1/01" + zero + "Solo" + zero + "No Change\x03");

    WriteFile(root / "bmp/true.bmp", BmpFile(Colours(7, 5)));
    WriteFile(root / "bmp/topdown.bmp", BmpFile(Colours(3, 4), true));
    WriteFile(root / "bmp/bare.bmp", BmpFile(Colours(2, 2), false, false));
    WriteFile(root / "bmp/indexed.bmp", BmpFile(Indexed(9, 3, 40)));
    WriteFile(root / "bmp/os2.bmp", BmpFile(Indexed(4, 4, 16), true));
    const std::vector<Rgb> four = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    WriteFile(root / "bmp/rle8.bmp", RunLengthBmpFile(4, 2, 8, four, std::string("\x03\x01\x00\x00\x00\x03\x02\x01\x02\x00\x00\x02\x01\x00\x00\x01", 16)));
    WriteFile(root / "bmp/rle4.bmp", RunLengthBmpFile(4, 2, 4, four, std::string("\x04\x12\x00\x00\x03\x30\x00\x01", 8)));

    WriteFile(root / "gif/plain.gif", GifFile(Indexed(30, 20, 64)));
    GifOptions interlaced;
    interlaced.interlaced = true;
    interlaced.transparentIndex = 3;
    WriteFile(root / "gif/interlaced.gif", GifFile(Indexed(11, 13, 16), interlaced));
    GifOptions animated;
    animated.localTable = true;
    animated.extraFrames.push_back(Indexed(5, 5, 4));
    WriteFile(root / "gif/animated.gif", GifFile(Indexed(6, 4, 4), animated));

    WriteFile(root / "jpeg/colour.jpg", JpegFile(Colours(24, 16)));
    WriteFile(root / "jpeg/grey.jpg", JpegFile(Colours(16, 9), JpegKind::Grey));
    WriteFile(root / "jpeg/cmyk.jpg", JpegFile(Colours(8, 8), JpegKind::Cmyk));
    WriteFile(root / "jpeg/upright.jpg", WithExifOrientation(JpegFile(Colours(16, 8)), 6));

    WriteFile(root / "png/colour.png", PngFile(Colours(24, 16)));
    WriteFile(root / "png/alpha.png", PngFile(Colours(8, 8), std::vector<std::uint8_t>(64, 128)));
    // The signature and header of a picture, then a text chunk claiming 2 GiB (or 1 GiB) and one byte of it.
    const std::string header = PngFile(Colours(8, 8)).substr(0, 33);
    WriteFile(root / "png/text-claims-2gib.png", header + std::string("\x7f\xff\xff\xff", 4) + "tEXtx");
    WriteFile(root / "png/itxt-claims-1gib.png", header + std::string("\x40\x00\x00\x00", 4) + "iTXtx");
    WriteFile(root / "webp/colour.webp", WebpFile(Colours(24, 16)));
    WriteFile(root / "webp/alpha.webp", WebpFile(Colours(8, 8), std::vector<std::uint8_t>(64, 128)));
    WriteFile(root / "http_response/not_modified.txt", "HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n");

    WriteFile(root / "reg_file/settings.reg",
              "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tarvex\\Ostrel Screen Saver\\Kelvane "
              "Screen Saver]\n\"CamList\"=\"Harbour|http://host/p.jpg|??:??|Unknown|???|1|||0|\"\n\"Height\"=dword:ffffffe8\n"
              "\"CurrentPosition\"=hex:00,00,00,00,00,00,f0,3f\n");
    WriteFile(root / "reg_file/continued.reg",
              "REGEDIT4\r\n[HKEY_CURRENT_USER\\A\\B]\r\n@=\"default\"\r\n\"Multi\"=hex(7):61,00,00,00,\\\r\n  "
              "62,00,00,00,00,00\r\n\"x\"=-\r\n[-HKEY_CURRENT_USER\\A\\B]\r\n");
    WriteFile(root / "reg_file/strings.reg",
              "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n\"Path\"=\"C:\\\\x \\\"q\\\"\"\n"
              "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\n[HKEY_LOCAL_MACHINE\\Other]\n\"v\"=dword:1\n");
    return 0;
}
