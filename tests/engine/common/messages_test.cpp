/*
 * Checks how message boxes are built and how error codes become German texts, from the button set
 * and caption to the wording with a disk number. A recording handler is installed in place of a
 * real one, so a call to ShowError or ShowMessageBox ends in its list and returns a preset answer.
 * Handler, drive presence test and help hook are program-wide, which is why the fixture resets all
 * three after each test. Texts arrive in code page 1252 or 850 and are converted to UTF-8 before
 * comparing.
 */
#include "engine/common/messages.h"

#include <gtest/gtest.h>

#include "engine/common/text_convert.h"

namespace {

// Records every box and answers with a given button.
class TRecordingHandler : public IMessageHandler {
 public:
  int Show(const TMessageBox& box) override {
    boxes.push_back(box);
    return answer;
  }
  void ShowPlain(const std::string& text) override { plain.push_back(text); }
  std::vector<TMessageBox> boxes;
  std::vector<std::string> plain;
  int answer = idbtn::OK;
};

class MessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override { SetMessageHandler(&handler); }
  void TearDown() override {
    SetMessageHandler(nullptr);
    SetDrivePresenceTest(nullptr);
    SetHelpHook(nullptr);
  }
  // The shown text of an error box in UTF-8.
  std::string ErrorBox(std::int16_t context, TResult code, std::string_view name = {}) {
    // Emptied first, so that the count below speaks of this call alone and boxes[0] stays readable
    // for the caller afterwards.
    handler.boxes.clear();
    ShowError(context, code, name);
    EXPECT_EQ(handler.boxes.size(), 1u);
    // A failed EXPECT does not stop the function, so the empty list is caught here before its
    // first element is read.
    return handler.boxes.empty() ? std::string() : Cp1252ToUtf8(handler.boxes[0].Text);
  }
  TRecordingHandler handler;
};

TEST_F(MessageBoxes, ButtonSetsAreReducedToWhatWindowsOffers) {
  using B = std::vector<int>;
  // Only four sets exist: OK; OK and Cancel; Yes and No; Yes, No and Cancel. A set with no
  // counterpart, such as Yes with Cancel or No alone, shrinks to OK, and an extra OK beside the
  // full question set is dropped.
  const struct {
    std::uint16_t flags;
    B shown;
  } cases[] = {
      {mbbtn::OK, {idbtn::OK}},
      {mbbtn::Yes | mbbtn::No | mbbtn::Cancel, {idbtn::Yes, idbtn::No, idbtn::Cancel}},
      {mbbtn::Yes | mbbtn::No, {idbtn::Yes, idbtn::No}},
      {mbbtn::OK | mbbtn::Cancel, {idbtn::OK, idbtn::Cancel}},
      {mbbtn::Yes | mbbtn::OK, {idbtn::OK}},
      {mbbtn::No, {idbtn::OK}},
      {mbbtn::Yes | mbbtn::Cancel, {idbtn::OK}},
      {0, {idbtn::OK}},
      {mbbtn::Yes | mbbtn::No | mbbtn::OK | mbbtn::Cancel, {idbtn::Yes, idbtn::No, idbtn::Cancel}},
  };
  for (const auto& c : cases) {
    const TMessageBox box = BuildMessageBox("x", mbkind::Warning, c.flags, 0);
    EXPECT_EQ(box.Buttons, c.shown) << "flags " << c.flags;
    EXPECT_FALSE(box.HasHelp);
  }
  const TMessageBox help = BuildMessageBox("x", mbkind::Error, mbbtn::OK | mbbtn::Help, 351);
  // Help is no entry of Buttons; it is carried by HasHelp together with the context number.
  EXPECT_EQ(help.Buttons, B{idbtn::OK});
  EXPECT_TRUE(help.HasHelp);
  EXPECT_EQ(help.HelpContext, 351);
}

TEST_F(MessageBoxes, CaptionsFollowTheKind) {
  SetApplicationTitle("Dorvane");
  // The index is the kind. Kind 4 has no caption of its own and shows the application title, which
  // is why a title is set first and cleared again afterwards.
  const char* captions[] = {"Warnung", "Fehler", "Information", "Bestätigung", "Dorvane"};
  for (std::uint8_t kind = 0; kind <= 4; ++kind)
    EXPECT_EQ(Cp1252ToUtf8(BuildMessageBox("", kind, mbbtn::OK, 0).Caption), captions[kind]);
  SetApplicationTitle("");
}

TEST_F(MessageBoxes, ShowMessageBoxPassesTextAndAnswer) {
  handler.answer = idbtn::No;
  EXPECT_EQ(ShowMessageBox("Frage?", mbkind::Confirmation, 11), idbtn::No);
  ASSERT_EQ(handler.boxes.size(), 1u);
  EXPECT_EQ(handler.boxes[0].Text, "Frage?");
  ShowPlainMessage("Runtime Error 6 (HDISK:Initialize)");
  EXPECT_EQ(handler.plain, std::vector<std::string>{"Runtime Error 6 (HDISK:Initialize)"});
}

TEST_F(MessageBoxes, ShowErrorTexts) {
  // An empty name selects the general wording, a given one the wording that contains it. Code 3
  // keeps only the folder, up to and including the last separator of either sort: "/tmp/x/a.mbr"
  // gives "/tmp/x/". Codes 11 and 221 ignore the name. Code 158 and the unknown ones end in
  // context and code, here "(7:158)".
  const struct {
    TResult code;
    const char* name;
    const char* text;
  } cases[] = {
      {2, "", "Datei kann nicht geöffnet werden!"},
      {2, "a.bmt", "Die Datei a.bmt kann nicht geöffnet werden!"},
      {3, "", "Der Ordner kann nicht geöffnet werden!"},
      {3, "C:\\Daten\\Sich\\a.mbr", "Der Ordner C:\\Daten\\Sich\\ kann nicht geöffnet werden!"},
      {3, "/tmp/x/a.mbr", "Der Ordner /tmp/x/ kann nicht geöffnet werden!"},
      {5, "", "Der Zugriff wurde verweigert!\r\n"},
      {5, "C:", "Auf \"C:\" kann nicht zugegriffen werden. Der Zugriff wurde vom Betriebssystem verweigert."},
      {11, "x", "Diese Datei enthält keine gültigen Daten für diesen Vorgang!"},
      {82, "", "Sie haben keine ausreichenden Rechte, um dieses Programm zu verwenden! Bitte wenden Sie sich an den Administrator."},
      {100, "", "Fehler beim Lesen vom Datenträger!"},
      {100, "A:", "Fehler beim Lesen von dem Datenträger \"A:\"!"},
      {101, "", "Fehler beim Schreiben auf den Datenträger!"},
      {101, "A:", "Fehler beim Schreiben auf den Datenträger \"A:\"!"},
      {150, "", "Die Änderungen können nicht vorgenommen werden! Der Datenträger ist schreibgeschützt!"},
      {150, "A:", "Der Datenträger A: ist schreibgeschützt!"},
      {158, "", "Die Partitionstabelle enthält Fehler! Bitte korrigieren Sie die fehlerhaften Werte vor dem Einsatz dieses Programmes (7:158)"},
      {228, "", "Quell- und Zieldatenträger haben unterschiedliche Parameter. Daher kann diese Operation nicht ausgeführt werden."},
      {1, "", "Unbekannter Fehler! Wenden Sie sich an den Hersteller, falls das Problem weiterhin besteht! (7:1)"},
      {221, "n", "Unbekannter Fehler! Wenden Sie sich an den Hersteller, falls das Problem weiterhin besteht! (7:221)"},
      {255, "", "Unbekannter Fehler! Wenden Sie sich an den Hersteller, falls das Problem weiterhin besteht! (7:255)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorBox(7, c.code, c.name), c.text) << "code " << int(c.code) << " name " << c.name;
    EXPECT_EQ(handler.boxes.at(0).Kind, mbkind::Error);
  }
  // The expected ending has nine characters, blank and brackets included, so the last nine bytes
  // are cut out. The next line does the same with a negative context, whose sign must be kept.
  EXPECT_EQ(ErrorBox(54, 223).substr(ErrorBox(54, 223).size() - 9), " (54:223)");
  EXPECT_EQ(ErrorBox(-3, 222).substr(ErrorBox(-3, 222).size() - 9), " (-3:222)");
}

TEST_F(MessageBoxes, ShowErrorBoxesAndTheirButtons) {
  // Success shows nothing, even when a name is passed along.
  ShowError(1, rc::Ok, "name");
  EXPECT_TRUE(handler.boxes.empty());
  EXPECT_TRUE(ErrorText(1, rc::Ok, "name").empty());

  ErrorBox(1, rc::ReadError);
  EXPECT_EQ(handler.boxes[0].Buttons, std::vector<int>{idbtn::OK});
  EXPECT_FALSE(handler.boxes[0].HasHelp);

  // Of the two errors only this one brings a help page; OK stays the only button in the list.
  ErrorBox(1, rc::AccessDenied);
  EXPECT_EQ(handler.boxes[0].Buttons, std::vector<int>{idbtn::OK});
  EXPECT_TRUE(handler.boxes[0].HasHelp);
  EXPECT_EQ(handler.boxes[0].HelpContext, 351);
}

TEST_F(MessageBoxes, NamesPassThroughTheTextConversionExceptForCode5) {
  const std::string oemName = Oem("Ä~b~");  // stored form, as names are kept
  EXPECT_EQ(ErrorBox(1, 2, oemName), "Die Datei Ä&b kann nicht geöffnet werden!");
  // Counted in the stored code page 1252, where "Ä" is one byte: ten characters of "Die Datei ",
  // then "Ä" at 10 and "&" at 11. In UTF-8 it would be 12.
  EXPECT_EQ(handler.boxes[0].Text.find('&'), 11u);
  // Code 5 puts the name in as it is, so the tildes remain and are not turned into an ampersand.
  ErrorBox(1, 5, "~x~");
  EXPECT_NE(handler.boxes[0].Text.find("\"~x~\""), std::string::npos);
}

TEST_F(MessageBoxes, HelpCallbackReachesTheHook) {
  std::vector<std::int32_t> contexts;
  MessageBoxHelpCallback(351);  // no hook: nothing happens
  // The lambda holds a reference to the local vector; TearDown removes the hook before another
  // test can call it.
  SetHelpHook([&](std::int32_t c) { contexts.push_back(c); });
  MessageBoxHelpCallback(351);
  EXPECT_EQ(contexts, std::vector<std::int32_t>{351});
}

TEST(Ordinals, OrdinalText) {
  EXPECT_EQ(OrdinalText(1), "1. ");
  EXPECT_EQ(OrdinalText(3), "3. ");
  EXPECT_EQ(OrdinalText(9), "9. ");
  EXPECT_EQ(OrdinalText(255), "255. ");
  EXPECT_EQ(OrdinalText(0), "0. ");  // stays inside the suffix table
  for (const char* suffix : OrdinalSuffix) EXPECT_STREQ(suffix, ".");
}

bool OneDisk(std::uint8_t drive) { return drive == 0x80; }
bool TwoDisks(std::uint8_t drive) { return drive == 0x80 || drive == 0x81; }

TEST_F(MessageBoxes, FormatDiskMessageNamesTheDiskOnlyWithSeveralDisks) {
  const TDiskMessage title{Oem("Erweiterte Partitionstabelle"), " ", "Festplatte", ""};
  // The four parts are text, article, noun and ending. With one disk only the first and last are
  // joined, which leaves the two blanks in "Die Tabelle  wurde".
  const TDiskMessage sentence{"Die Tabelle ", Oem("der "), "Festplatte", Oem(" wurde geändert.")};
  std::string result;

  SetDrivePresenceTest(&OneDisk);
  FormatDiskMessage(title, 0x80, result);
  EXPECT_EQ(result, "Erweiterte Partitionstabelle");
  FormatDiskMessage(sentence, 0x80, result);
  EXPECT_EQ(Cp850ToUtf8(result), "Die Tabelle  wurde geändert.");

  SetDrivePresenceTest(&TwoDisks);
  // The ordinal is the drive number less 80h plus one: 81h gives "2. ", 87h gives "8. ". The
  // result is replaced at each call, not extended.
  FormatDiskMessage(title, 0x81, result);
  EXPECT_EQ(result, "Erweiterte Partitionstabelle 2. Festplatte");
  FormatDiskMessage(sentence, 0x80, result);
  EXPECT_EQ(Cp850ToUtf8(result), "Die Tabelle der 1. Festplatte wurde geändert.");
  // 87h is not present according to TwoDisks and is named all the same: the number of disks
  // decides on the long form, not whether this one exists.
  FormatDiskMessage(sentence, 0x87, result);
  EXPECT_EQ(Cp850ToUtf8(result), "Die Tabelle der 8. Festplatte wurde geändert.");
  // Drive numbers outside 80h..87h stay inside the suffix table.
  FormatDiskMessage(title, 0x90, result);
  EXPECT_EQ(result, "Erweiterte Partitionstabelle 17. Festplatte");
  FormatDiskMessage(title, 0x00, result);
  EXPECT_EQ(result, "Erweiterte Partitionstabelle -127. Festplatte");

  // Without a presence test the short form is used, as with a single disk.
  SetDrivePresenceTest(nullptr);
  FormatDiskMessage(title, 0x81, result);
  EXPECT_EQ(result, "Erweiterte Partitionstabelle");
}

TEST_F(MessageBoxes, FormatDiskMessageCutsTextAndArticleAt255) {
  SetDrivePresenceTest(&TwoDisks);
  // Text and article together are 260 characters and are cut at 255, so five of the ten "b"
  // remain. Ordinal, noun and ending follow uncut, which makes 269 in all.
  const TDiskMessage msg{std::string(250, 'a'), std::string(10, 'b'), "Festplatte", "!"};
  std::string result;
  FormatDiskMessage(msg, 0x80, result);
  EXPECT_EQ(result, std::string(250, 'a') + "bbbbb" + "1. Festplatte!");
}

}  // namespace
