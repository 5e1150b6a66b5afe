// An office's network: the desktop's proxy (from the environment, or from GNOME's settings with a
// PAC file, through libproxy), addresses that go direct, and a proxy that is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include "eventually.h"
#include "picture_server.h"
#include "saver_process.h"
#include "test_proxy.h"

using namespace integration;
using testing_support::TempRoot;

namespace {

// The Last Result of the saver's first update of the one source, run with the environment given.
std::string FirstResultWith(const TempRoot& root, const std::string& url, std::vector<std::string> environment) {
    StoreString("CamList", "Harbour|" + url + "|??:??|Unknown|???|1|||0|");
    StoreString("CurrentCam", "Harbour");
    environment.insert(environment.end(), {"KELVANE_DISPLAY=headless", "KELVANE_ONLINE=1"});
    auto saver = StartSaver(root, {{"/s"}, "", environment});
    std::string result;
    testing_support::Eventually(
        [&] {
            const std::string list = ReadString("CamList");
            for (const char* word : {"|Success|", "|Refused|", "|Error|", "|Failed|", "|Not an Image|"})
                if (list.find(word) != std::string::npos) result = std::string(word).substr(1, std::strlen(word) - 2);
            return !result.empty();
        },
        std::chrono::seconds(60), std::chrono::milliseconds(100));
    saver->kill(SIGTERM);
    saver->wait(30000);
    return result;
}

bool Asked(const testing_support::TestProxy& proxy, const std::string& url) {
    const auto lines = proxy.requestLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(url) != std::string::npos; });
}

}  // namespace

TEST(OfficeTest, TheEnvironmentsProxyIsUsedExceptForAddressesThatGoDirect) {
    TempRoot root;
    picture_server::PictureServer camera;
    testing_support::TestProxy proxy;
    const std::string url = camera.url("/cam.jpg");
    EXPECT_EQ(FirstResultWith(root, url, {"http_proxy=" + proxy.url(), "no_proxy="}), "Success");
    EXPECT_TRUE(Asked(proxy, "GET " + url + " ")) << "the proxy was not asked";
    // Credentials in the proxy's address go to the proxy.
    const std::string withCredentials = "http://office:s3cret@127.0.0.1:" + std::to_string(proxy.port());
    EXPECT_EQ(FirstResultWith(root, url, {"http_proxy=" + withCredentials, "no_proxy="}), "Success");
    EXPECT_EQ(proxy.credentials().back(), "Basic b2ZmaWNlOnMzY3JldA==");  // office:s3cret
    const size_t asked = proxy.requestLines().size();
    EXPECT_EQ(FirstResultWith(root, url, {"http_proxy=" + proxy.url(), "no_proxy=127.0.0.1"}), "Success");
    EXPECT_EQ(proxy.requestLines().size(), asked) << "no_proxy was not honoured";
    // A proxy that is not there: the update says so, and the picture server never hears of it.
    const int served = camera.requestCount();
    const std::string gone = "http://127.0.0.1:" + std::to_string(picture_server::RefusedPort());
    EXPECT_EQ(FirstResultWith(root, url, {"http_proxy=" + gone, "no_proxy="}), "Refused");
    EXPECT_EQ(camera.requestCount(), served);
}

TEST(OfficeTest, GnomesProxySettingsWithAPacFileAreFollowed) {
    TempRoot root;
    picture_server::PictureServer camera;
    testing_support::TestProxy proxy;
    // GNOME's proxy settings (a settings file stands in for the desktop's settings database):
    // automatic, by a PAC file that sends this camera's server through the proxy (and, unlike GNOME's
    // default, not leaving loopback addresses out: the camera is on one here).
    const auto pac = root.path() / "office.pac";
    std::ofstream(pac) << "function FindProxyForURL(url, host) {\n"
                          "  if (url.indexOf(\"/cam.jpg\") >= 0) return \"PROXY 127.0.0.1:" << proxy.port() << "\";\n"
                          "  return \"DIRECT\";\n}\n";
    const auto settings = root.path() / "desktop";
    std::filesystem::create_directories(settings / "glib-2.0" / "settings");
    std::ofstream(settings / "glib-2.0" / "settings" / "keyfile")
        << "[system/proxy]\nmode='auto'\nautoconfig-url='file://" << pac.string() << "'\nignore-hosts=@as []\n";
    const std::vector<std::string> gnome{"GSETTINGS_BACKEND=keyfile", "XDG_CONFIG_HOME=" + settings.string(),
                                         "DESKTOP_SESSION=gnome", "http_proxy=", "no_proxy="};
    EXPECT_EQ(FirstResultWith(root, camera.url("/cam.jpg"), gnome), "Success");
    EXPECT_TRUE(Asked(proxy, "GET " + camera.url("/cam.jpg") + " ")) << "the PAC file's proxy was not asked";
    const size_t asked = proxy.requestLines().size();
    EXPECT_EQ(FirstResultWith(root, camera.url("/other.jpg"), gnome), "Success");  // DIRECT
    EXPECT_EQ(proxy.requestLines().size(), asked);
}
