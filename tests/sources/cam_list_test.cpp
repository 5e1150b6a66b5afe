#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "cam_list.h"
#include "local_time.h"
#include "cam_validation.h"
#include "headless_display.h"
#include "message_box.h"
#include "temp_root.h"

using namespace sources;

namespace {

const std::string kThree =
    "Harbour|http://host/h.jpg|3:04:05 PM - 1/2/01|Success|JPG|1|http://ref/|Tue, 01 Jan 2002 10:00:00 GMT|0|"
    "Bridge|http://host/b.gif|??:??|Unknown|???|0|||7|"
    "Tower|http://host/t.jpg|??:??|Error|JPG|1|||0|";

}  // namespace

TEST(CamListTest, ANewSourceReadsNineFieldsWithNineSeparators) {
    CamRecord cam;
    cam.Name = "Harbour";
    cam.URL = "http://host/p.jpg";
    EXPECT_EQ(FormatCamList({cam}), "Harbour|http://host/p.jpg|??:??|Unknown|???|1|||0|");
    EXPECT_EQ(FormatCamList(ParseCamList(kThree)), kThree);
    EXPECT_TRUE(ParseCamList("").empty());
    // A text that ends inside a record: the missing fields are empty.
    const auto cut = ParseCamList("Solo|http://x/y.jpg|??:??");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].URL, "http://x/y.jpg");
    EXPECT_EQ(cut[0].Type, "");
    // A separator that got into an address shifts the fields; the lone name it leaves after the
    // last record is no source.
    const auto damaged = ParseCamList("Harbour|http://host/a|b.jpg|??:??|Unknown|???|1|||0|");
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(StorableCamUrl("http://host/a|b.jpg"), "http://host/a%7Cb.jpg");
}

TEST(CamListTest, FieldSelectorsFollowTheirOwnNumbering) {
    EXPECT_EQ(GetCamField(kThree, "Harbour", kCamName), "Harbour");
    EXPECT_EQ(GetCamField(kThree, "Harbour", kCamUrl), "http://host/h.jpg");
    EXPECT_EQ(GetCamField(kThree, "Harbour", kCamLastResult), "Success");
    EXPECT_EQ(GetCamField(kThree, "Harbour", kCamSelected), "1");
    EXPECT_EQ(GetCamField(kThree, "Harbour", kCamVer), "0");
    EXPECT_EQ(GetCamField(kThree, "Harbour", kCamRefUrl), "http://ref/");
    EXPECT_EQ(GetCamField(kThree, "Harbour", kCamImageDate), "Tue, 01 Jan 2002 10:00:00 GMT");
    EXPECT_EQ(GetCamField(kThree, "Bridge", kCamVer), "7");
    EXPECT_EQ(GetCamField(kThree, "Bridge", 42), "???");  // any other selector reads the type
    EXPECT_EQ(GetCamField(kThree, "Harbour", kCamNextName), "Bridge");
    EXPECT_EQ(GetCamField(kThree, "Tower", kCamNextName), "Harbour");  // wraps to the first
    EXPECT_EQ(GetCamField("Solo|u|??:??|Unknown|???|1|||0|", "Solo", kCamNextName), "Solo");
    EXPECT_EQ(GetCamField(kThree, "harbour", kCamUrl), "");  // names compare exactly
    EXPECT_EQ(GetCamField(kThree, "Nowhere", kCamName), "");
}

TEST(CamListTest, SettingAFieldChangesThatFieldAndNothingElse) {
    std::string list = kThree;
    EXPECT_TRUE(ReplaceCamField(list, "Bridge", kCamLastUpdate, "9:08:07 AM - 12/31/26"));
    EXPECT_TRUE(ReplaceCamField(list, "Bridge", kCamLastResult, "NoChange"));
    EXPECT_TRUE(ReplaceCamField(list, "Bridge", kCamType, "GIF"));
    EXPECT_TRUE(ReplaceCamField(list, "Bridge", kCamImageDate, "Wed, 02 Jan 2002 11:00:00 GMT"));
    EXPECT_EQ(list,
              "Harbour|http://host/h.jpg|3:04:05 PM - 1/2/01|Success|JPG|1|http://ref/|Tue, 01 Jan 2002 10:00:00 GMT|0|"
              "Bridge|http://host/b.gif|9:08:07 AM - 12/31/26|NoChange|GIF|0||Wed, 02 Jan 2002 11:00:00 GMT|7|"
              "Tower|http://host/t.jpg|??:??|Error|JPG|1|||0|");
    // Refused: other selectors, unknown names, a value that would shift the fields.
    const std::string before = list;
    for (int field : {int(kCamName), int(kCamUrl), int(kCamSelected), int(kCamVer), int(kCamRefUrl), int(kCamNextName), 42})
        EXPECT_FALSE(ReplaceCamField(list, "Tower", field, "x")) << field;
    EXPECT_FALSE(ReplaceCamField(list, "Nowhere", kCamType, "JPG"));
    EXPECT_FALSE(ReplaceCamField(list, "Tower", kCamImageDate, "a|b"));
    EXPECT_EQ(list, before);
}

TEST(CamListTest, ARecordCutShortIsCompletedWhenFirstWritten) {
    std::string list = "Harbour|http://host/h.jpg|??:??|Unknown|JPG|1|||0|Hand|http://host/x.jpg|";
    ASSERT_TRUE(ReplaceCamField(list, "Hand", kCamLastResult, "Refused"));
    EXPECT_EQ(list, "Harbour|http://host/h.jpg|??:??|Unknown|JPG|1|||0|Hand|http://host/x.jpg|??:??|Refused|???|1|||0|");
    EXPECT_EQ(GetCamField(list, "Hand", kCamLastResult), "Refused");
    // Without its last separator, and with some fields already there.
    list = "Hand|http://host/x.jpg|1:02:03 PM - 1/2/26|Error";
    ASSERT_TRUE(ReplaceCamField(list, "Hand", kCamImageDate, "today"));
    EXPECT_EQ(list, "Hand|http://host/x.jpg|1:02:03 PM - 1/2/26|Error|???|1||today|0|");
    EXPECT_EQ(ParseCamList(list).size(), 1u);
}

TEST(CamListTest, SetCamFieldSavesTheSettings) {
    testing_support::TempRoot root;
    platform::SetDisplay(std::make_unique<platform::HeadlessDisplay>());
    saver::UseSaverRegistryKey();
    saver::SaverSettings settings;
    saver::LoadSettings(settings);
    settings.CamList = kThree;
    EXPECT_TRUE(SetCamField(settings, "Tower", kCamLastResult, "Success"));
    saver::SaverSettings stored;
    saver::LoadSettings(stored);
    EXPECT_EQ(GetCamField(stored, "Tower", kCamLastResult), "Success");
    EXPECT_FALSE(SetCamField(settings, "Tower", kCamSelected, "0"));
    platform::SetDisplay(nullptr);
}

TEST(CamListTest, NextSelectedCamWalksOnAndNeverReturnsItsStart) {
    EXPECT_EQ(NextSelectedCam(kThree, "Harbour"), "Tower");
    EXPECT_EQ(NextSelectedCam(kThree, "Tower"), "Harbour");
    EXPECT_EQ(NextSelectedCam(kThree, "Bridge"), "Tower");
    const std::string onlyOne = "A|u|??:??|Unknown|???|1|||0|B|u|??:??|Unknown|???|0|||0|";
    EXPECT_EQ(NextSelectedCam(onlyOne, "A"), "");  // only itself is selected
    EXPECT_EQ(NextSelectedCam(onlyOne, "B"), "A");
    const std::string none = "A|u|??:??|Unknown|???|0|||0|B|u|??:??|Unknown|???|0|||0|";
    EXPECT_EQ(NextSelectedCam(none, "A"), "");
    // A name not in the list (the empty one too) leads to the first selected source.
    EXPECT_EQ(NextSelectedCam(kThree, ""), "Harbour");
    EXPECT_EQ(NextSelectedCam(kThree, "Gone"), "Harbour");
    EXPECT_EQ(NextSelectedCam(none, ""), "");
    EXPECT_EQ(NextSelectedCam("", ""), "");
}

TEST(CamListTest, LastUpdateTextsParseAndFormat) {
    EXPECT_EQ(ParseLastUpdate("12:30:00 AM - 1/1/01"), testing_support::LocalTime(2001, 1, 1, 0, 30, 0));
    EXPECT_EQ(ParseLastUpdate("12:30:00 PM - 1/1/01"), testing_support::LocalTime(2001, 1, 1, 12, 30, 0));
    EXPECT_EQ(ParseLastUpdate("1:00:00 PM - 12/31/00"), testing_support::LocalTime(2000, 12, 31, 13, 0, 0));
    EXPECT_EQ(ParseLastUpdate("??:??"), 0);
    EXPECT_EQ(ParseLastUpdate(""), 0);
    const std::time_t when = testing_support::LocalTime(2026, 3, 4, 15, 4, 5);
    EXPECT_EQ(FormatLastUpdate(when), "3:04:05 PM - 3/4/26");
    EXPECT_EQ(FormatLastUpdate(testing_support::LocalTime(2026, 11, 30, 0, 9, 0)), "12:09:00 AM - 11/30/26");
    EXPECT_EQ(ParseLastUpdate(FormatLastUpdate(when)), when);

    saver::SaverSettings settings;
    settings.CamList = kThree;
    const std::time_t now = testing_support::LocalTime(2026, 12, 8, 12, 0, 0);
    EXPECT_GT(SecondsSinceUpdate(settings, "Bridge", now), 24LL * 3600 * 365 * 50);  // never: due at once
    EXPECT_EQ(SecondsSinceUpdate(settings, "Harbour", testing_support::LocalTime(2001, 1, 2, 15, 5, 5)), 60);
}

TEST(CamListTest, PicturePathsLiveInTheImagesFolder) {
    testing_support::TempRoot root;
    saver::SaverSettings settings;
    settings.CamList = kThree;
    EXPECT_EQ(CamImagePath(settings, "Harbour"), (root.path() / "data" / "images" / "Harbour.JPG").string());
    EXPECT_EQ(FallbackImagePath(settings), (root.path() / "data" / "images" / "ina.jpg").string());
    settings.TempImagesDirectory = "/srv/cams";
    EXPECT_EQ(CamImagePath(settings, "Bridge"), "/srv/cams/Bridge.???");
    // A hand-edited name or type that would lead out of the folder names no picture at all.
    settings.CamList = "../../up|http://h/x|??:??|Unknown|JPG|1|||0|Odd|http://h/y|??:??|Unknown|/../../etc/passwd|1|||0|"
                       "Dots|http://h/z|??:??|Unknown|..|1|||0|";
    for (const char* name : {"../../up", "Odd", "Dots"}) EXPECT_EQ(CamImagePath(settings, name), "") << name;
    const auto file = root.path() / "there.jpg";
    EXPECT_FALSE(FileExists(file.string()));
    std::ofstream(file) << "x";
    EXPECT_TRUE(FileExists(file.string()));
    EXPECT_FALSE(FileExists(root.path().string() + "/missing/there.jpg"));
}

TEST(CamListTest, NamesAndAddressesAreValidatedWithTheirMessages) {
    std::vector<std::string> shown;
    platform::SetMessageBoxHook([&](const std::string& text, const std::string&, platform::UINT) {
        shown.push_back(text);
        return platform::IDOK;
    });
    const std::vector<std::string> names{"Cam", "Harbour"};
    EXPECT_FALSE(ValidateCamName("a/b", "", names));
    EXPECT_EQ(shown.back(), "A Cam Name cannot contain any of the following characters: \\/:*?\"<>| ");
    EXPECT_FALSE(ValidateCamName("cam", "Cam", names));  // the search ignores case
    EXPECT_EQ(shown.back(), "Camera name already used. Please select another name.");
    EXPECT_FALSE(ValidateCamName("HARBOUR", "", names));
    EXPECT_TRUE(ValidateCamName("Cam", "Cam", names));  // unchanged: not looked up
    EXPECT_TRUE(ValidateCamName("Tower", "", names));
    EXPECT_TRUE(ValidateCamName("", "", names));
    shown.clear();
    EXPECT_TRUE(ValidateCamUrl("http://x"));
    EXPECT_TRUE(ValidateCamUrl("https://x/p.jpg"));
    EXPECT_TRUE(ValidateCamUrl("rtsp://user:pass@camera/stream1"));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(ValidateCamUrl("ftp://host/x.jpg"));
    EXPECT_EQ(shown.back(), "The Cam URL must begin with http://");
    EXPECT_FALSE(ValidateCamUrl("http:"));
    EXPECT_FALSE(ValidateCamUrl("HTTP://host/x.jpg"));
    EXPECT_FALSE(ValidateCamUrl("http://host/page.html"));
    EXPECT_EQ(shown.back().rfind(std::string("You have entered the URL of a Web Page and not an image.\n") + kShownKinds, 0), 0u);
    EXPECT_FALSE(ValidateCamUrl("http://host/page.shtml"));
    platform::SetMessageBoxHook(nullptr);
}

TEST(CamListTest, AListHoldingANameTwiceStillEndsTheWalk) {
    // X, A, B, A: walking by names from X would circle A, B, A, B for ever.
    const std::string twice = "X|u|??:??|Unknown|???|0|||0|A|u|??:??|Unknown|???|0|||0|"
                              "B|u|??:??|Unknown|???|0|||0|A|u|??:??|Unknown|???|0|||0|";
    EXPECT_EQ(NextSelectedCam(twice, "X"), "");
    EXPECT_EQ(NextSelectedCam(twice + "Y|u|??:??|Unknown|???|1|||0|", "X"), "Y");
}
