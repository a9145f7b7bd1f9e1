/*
 * Runs the default message handler without a user and checks what it writes and which answer it
 * returns. With DVWIN_MESSAGE_LOG set, a box becomes one tab-separated line in that file, and its
 * answer comes from DVWIN_MESSAGE_ANSWERS or else is the first button. Without a log the text goes
 * to standard error and questions are declined. The fixture sets the environment, installs its
 * handler for the whole program and undoes both afterwards.
 */
#include "engine/common/default_message_handler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/common/messages.h"
#include "engine/common/text_convert.h"

namespace {

namespace fs = std::filesystem;

// Runs the default handler with a message log in a fresh folder.
class MessageLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process number and test name keep the folders of parallel runs and of different tests apart.
    dir = fs::temp_directory_path() / ("dv_msglog_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    log = dir / "boxes.log";
    setenv("DVWIN_MESSAGE_LOG", log.c_str(), 1);
    unsetenv("DVWIN_MESSAGE_ANSWERS");
    SetMessageHandler(&handler);
  }
  void TearDown() override {
    // Must come before the fixture ends, because the handler is its member and only a pointer to
    // it was installed.
    SetMessageHandler(nullptr);
    unsetenv("DVWIN_MESSAGE_LOG");
    unsetenv("DVWIN_MESSAGE_ANSWERS");
    fs::remove_all(dir);
  }
  std::vector<std::string> Lines() {
    std::ifstream in(log);
    std::vector<std::string> lines;
    // Reading by lines works because the handler writes line breaks inside a text as "\\r\\n", so
    // one box stays one line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  TDefaultMessageHandler handler;
  fs::path dir, log;
};

TEST_F(MessageLog, OneLinePerBoxAnsweredWithTheFirstButton) {
  SetApplicationTitle("Dorvane");
  // Button set 11 is Yes, No and Cancel. The stored "~J~a" comes out as "&Ja".
  EXPECT_EQ(ShowMessageBox(OemToAnsiText(Oem("Änderungen\r\nspeichern?\t~J~a")), mbkind::Confirmation, 11),
            idbtn::Yes);
  ShowError(12, rc::AccessDenied);
  ShowPlainMessage("The file /tmp/dvwin.DBG was written!");
  SetApplicationTitle("");
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "kind=3\tcaption=Bestätigung\tbuttons=Yes,No,Cancel\tanswer=Yes\t"
            "text=Änderungen\\r\\nspeichern?\\t&Ja");
  EXPECT_EQ(lines[1],
            "kind=1\tcaption=Fehler\tbuttons=OK,Help\thelp=351\tanswer=OK\t"
            "text=Der Zugriff wurde verweigert!\\r\\n");
  EXPECT_EQ(lines[2],
            "kind=simple\tcaption=Dorvane\tbuttons=OK\tanswer=OK\t"
            "text=The file /tmp/dvwin.DBG was written!");
}

TEST_F(MessageLog, AnswersAreTakenInOrderOnePerBox) {
  // Every box uses up one entry, even one it cannot use: the third box offers only OK, so "Yes" is
  // spent and OK returned. Blanks and case around a name do not matter, as " cancel" shows.
  setenv("DVWIN_MESSAGE_ANSWERS", "No, cancel,Yes,Maybe", 1);
  EXPECT_EQ(ShowMessageBox("1", mbkind::Warning, 11), idbtn::No);
  EXPECT_EQ(ShowMessageBox("2", mbkind::Confirmation, 11), idbtn::Cancel);
  EXPECT_EQ(ShowMessageBox("3", mbkind::Information, mbbtn::OK), idbtn::OK);  // Yes not offered
  EXPECT_EQ(ShowMessageBox("4", mbkind::Confirmation, 12), idbtn::OK);       // unknown name
  EXPECT_EQ(ShowMessageBox("5", mbkind::Confirmation, 11), idbtn::Yes);      // list used up
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("\tanswer=No\t"), std::string::npos);
  EXPECT_NE(lines[1].find("\tanswer=Cancel\t"), std::string::npos);
  EXPECT_NE(lines[3].find("buttons=OK,Cancel\tanswer=OK\t"), std::string::npos);
}

TEST_F(MessageLog, WithoutALogBoxesGoToStandardError) {
  unsetenv("DVWIN_MESSAGE_LOG");
  // Set on purpose although no log exists: the first question is still answered with Cancel, so
  // the list does not count here.
  setenv("DVWIN_MESSAGE_ANSWERS", "No", 1);
  ::testing::internal::CaptureStderr();
  const int answer = ShowMessageBox(Utf8ToCp1252("Wirklich löschen?"), mbkind::Warning, 11);
  const int yesNo = ShowMessageBox("Ja oder Nein?", mbkind::Confirmation, mbbtn::Yes | mbbtn::No);
  const int ok = ShowMessageBox("Hinweis", mbkind::Information, mbbtn::OK);
  ShowPlainMessage("Runtime Error 6 (HDISK:Initialize)");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Nobody can answer: questions are declined (Cancel, else No), never Yes.
  EXPECT_EQ(answer, idbtn::Cancel);
  EXPECT_EQ(yesNo, idbtn::No);
  EXPECT_EQ(ok, idbtn::OK);
  EXPECT_NE(err.find("Wirklich löschen?"), std::string::npos);
  EXPECT_NE(err.find("Warnung"), std::string::npos);
  EXPECT_NE(err.find("Runtime Error 6 (HDISK:Initialize)"), std::string::npos);
  EXPECT_FALSE(fs::exists(log));
}

}  // namespace
