#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "eventually.h"
#include "fetch_fixture.h"
#include "video_source.h"
#include "video_sources.h"

using namespace sources;
using testing_support::MiddleColour;
using testing_support::NearColour;

namespace {

constexpr std::array<int, 3> kRed{255, 0, 0}, kBlue{0, 0, 255};

class VideoSourceTest : public fetch_testing::FetchFixture {
protected:
    void SetUp() override {
        FetchFixture::SetUp();
        server_.serveFilesFrom(testing_support::VideoClipsFolder().string());
    }
    void TearDown() override {
        platform::SetInternetTimeouts({});
        FetchFixture::TearDown();
    }
    // A fetch that must bring a picture: its colour at the middle.
    std::array<int, 3> frameColour(const std::string& url) {
        const fetch_testing::Outcome outcome = fetch(url, "http://ref.example/cams");
        EXPECT_EQ(outcome.result, kFetchSuccess) << url;
        EXPECT_EQ(outcome.message, saver::MSG_FETCH_DONE_JPG) << url;
        EXPECT_EQ(outcome.bytes, outcome.body.size()) << url;
        return MiddleColour(outcome.body);
    }
};

}  // namespace

TEST(VideoAddressTest, SchemesExtensionsAndTypesSayVideo) {
    EXPECT_TRUE(IsVideoAddress("rtsp://user:pass@cam/stream1"));
    EXPECT_TRUE(IsVideoAddress("RTSPS://cam/live"));
    EXPECT_TRUE(IsVideoAddress("https://host/live/index.M3U8?token=1"));
    EXPECT_TRUE(IsVideoAddress("http://host/a.mpd#t=1"));
    EXPECT_FALSE(IsVideoAddress("http://host/cam.jpg?file=x.mp4"));  // the query is not the path
    EXPECT_FALSE(IsVideoAddress("http://host.ts"));                  // nor is the host
    EXPECT_TRUE(IsVideoContentType("application/vnd.apple.mpegurl"));
    EXPECT_TRUE(IsVideoContentType("Application/X-MpegURL; charset=utf-8"));
    EXPECT_TRUE(IsVideoContentType("application/dash+xml"));
    EXPECT_TRUE(IsVideoContentType("video/mp4"));
    EXPECT_FALSE(IsVideoContentType("image/jpeg"));
    EXPECT_FALSE(IsVideoContentType("multipart/x-mixed-replace;boundary=x"));
}

TEST_F(VideoSourceTest, EveryKindOfVideoBringsItsFirstFrameAsAJpeg) {
    EXPECT_TRUE(NearColour(frameColour(server_.url("/files/colours.mp4")), kRed));
    EXPECT_EQ(server_.lastRequest().headers["user-agent"], kUserAgent);
    EXPECT_EQ(server_.lastRequest().headers["referer"], "http://ref.example/cams");
    // No telling extension: the answer's type says video, and the video readers take it from there.
    EXPECT_TRUE(NearColour(frameColour(server_.url("/camera?file=colours.mp4")), kRed));
    EXPECT_EQ(current_.steps.back(), kStepDownloading);
    EXPECT_GT(current_.progress, 0);
    EXPECT_TRUE(NearColour(frameColour(server_.url("/files/vod.m3u8")), kRed));
    // A live playlist (no end) starts at its newest segment, asked for as every request is.
    EXPECT_TRUE(NearColour(frameColour(server_.url("/files/live.m3u8")), kBlue));
    EXPECT_EQ(server_.lastRequest().target, "/files/live2.ts");
    EXPECT_EQ(server_.lastRequest().headers["user-agent"], kUserAgent);
    EXPECT_TRUE(NearColour(frameColour(server_.url("/files/dash.mpd")), kRed));
    for (const char* clip : {"h264.mkv", "h265.mkv"}) {
        testing_support::RtspServer camera(clip);
        ASSERT_TRUE(camera.running()) << clip;
        EXPECT_TRUE(NearColour(frameColour(camera.url()), kRed)) << clip;
    }
}

TEST_F(VideoSourceTest, TheFrameIsThePictureFfmpegItselfTakesFromTheVideo) {
    // Sharp colour edges in every band of rows, at 8 and 10 bits: what differs is the JPEG's loss.
    for (const char* clip : {"pattern.mp4", "pattern10.mkv"}) {
        const fetch_testing::Outcome outcome = fetch(server_.url(std::string("/files/") + clip));
        ASSERT_EQ(outcome.result, kFetchSuccess) << clip;
        const testing_support::RgbPicture ours = testing_support::DecodedJpeg(outcome.body);
        EXPECT_EQ(ours.width, 320) << clip;
        EXPECT_EQ(ours.height, 240) << clip;
        EXPECT_LT(testing_support::MeanDifference(ours, testing_support::FirstFrameByFfmpeg(clip)), 4.0) << clip;
    }
}

TEST_F(VideoSourceTest, CredentialsInTheAddressAreUsedAndWrongOnesAreAnError) {
    testing_support::RtspServer camera("h264.mkv", "viewer:s3cret");
    ASSERT_TRUE(camera.running());
    EXPECT_TRUE(NearColour(frameColour(camera.url("viewer:s3cret")), kRed));
    EXPECT_EQ(fetch(camera.url("viewer:wrong")).result, kFetchError);
    EXPECT_EQ(fetch(camera.url()).result, kFetchError);
    const std::string protectedClip = "/files/colours.mp4?auth=viewer:s3cret";
    EXPECT_TRUE(NearColour(frameColour("http://viewer:s3cret@127.0.0.1:" + std::to_string(server_.port()) + protectedClip), kRed));
    EXPECT_EQ(fetch(server_.url(protectedClip)).result, kFetchError);
}

TEST_F(VideoSourceTest, BrokenVideoEndsAsItsResultWithinTheLimits) {
    platform::SetInternetTimeouts({2, 1, 1, 4});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(server_.url("/files/gone.m3u8")).result, kFetchError);       // its segments are missing
    EXPECT_EQ(fetch(server_.url("/files/missing.mp4")).result, kFetchError);     // 404
    EXPECT_EQ(fetch(server_.url("/files/colours.mp4?stall=1500")).result, kFetchError);  // stalls before a frame
    EXPECT_EQ(fetch(server_.url("/a.mp4?body=html&type=video/mp4")).result, kFetchNotAnImage);
    // A playlist from the network never makes the saver read a local file.
    std::ofstream(testing_support::VideoClipsFolder() / "local.m3u8")
        << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nfile://"
        << (testing_support::VideoClipsFolder() / "vod0.ts").string() << "\n#EXT-X-ENDLIST\n";
    EXPECT_EQ(fetch(server_.url("/files/local.m3u8")).result, kFetchError);
    EXPECT_EQ(fetch("rtsp://127.0.0.1:" + std::to_string(picture_server::RefusedPort()) + "/stream").result,
              kFetchRefused);
    // A server that takes the connection and never says a word is held no longer than a fetch may take.
    EXPECT_EQ(fetch(server_.url("/files/live.m3u8?mute=1")).result, kFetchError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(VideoSourceTest, AServerWhoseCertificateIsTrustedByNobodyGivesNoFrame) {
    testing_support::UntrustedHttpsServer server;
    ASSERT_TRUE(server.running());
    EXPECT_EQ(fetch(server.url("colours.mp4")).result, kFetchError);
    EXPECT_EQ(fetch(server.url("vod.m3u8")).result, kFetchError);
    // Nor when a trusted playlist sends the player to it for its segments.
    std::ofstream(testing_support::VideoClipsFolder() / "elsewhere.m3u8")
        << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" << server.url("vod0.ts") << "\n#EXT-X-ENDLIST\n";
    EXPECT_EQ(fetch(server_.url("/files/elsewhere.m3u8")).result, kFetchError);
}

TEST_F(VideoSourceTest, ACancelDuringTheConnectEndsTheFetchAtOnce) {
    // An RTSP "server" that takes the connection and never answers.
    const std::string silent = "rtsp://127.0.0.1:" + std::to_string(server_.port()) + "/stream?mute=1";
    ASSERT_EQ(fetcher_->StartFetch(silent, ""), 0);
    ASSERT_TRUE(testing_support::PumpUntil(window_, [this] { return !current_.steps.empty(); }));
    ASSERT_TRUE(testing_support::PumpUntil(window_, [this] { return server_.requestCount() > 0; }));
    const auto cancelled = std::chrono::steady_clock::now();
    fetcher_->Cancel();
    ASSERT_TRUE(testing_support::PumpUntil(window_, [this] { return done_; }));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, testing_support::WithSanitizerMargin(std::chrono::milliseconds(500)));
    EXPECT_EQ(current_.result, kFetchCancelled);
    EXPECT_EQ(current_.bytes, 0u);
}
