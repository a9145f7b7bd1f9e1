#include "engine/bootmgr/boot_menu.h"

#include <gtest/gtest.h>

#include "support/first_track_builder.h"
#include "support/temp_disks.h"

namespace {

using dvtest::FirstTrackBuilder;

std::vector<std::uint8_t> PlainSector3(const dvtest::TempDisks& disks, int disk) {
  std::vector<std::uint8_t> s = disks.ReadRaw(disk, 3);
  FirstTrackBuilder::Scramble(s.data());
  return s;
}

// Boot manager on 80h and 81h; the menu's names, flags and indexes differ between the two so
// it shows which disk they are taken from.
struct TwoDiskMenu : ::testing::Test {
  dvtest::TempDisks disks{{{16, 16, 63}, {16, 16, 63}}};
  FirstTrackBuilder first = FirstTrackBuilder::Installed(disks.Info(0));
  FirstTrackBuilder second = FirstTrackBuilder::Installed(disks.Info(1));

  void SetUp() override {
    first.ProfileName(0, "DOS").ProfileMap(0, {0, 1, 0x0F, 0x0F}).ProfileBoot(0, 1, 0x80).ProfileFlags(0, 0xF1);
    first.ProfileName(1, "Linux").ProfileMap(1, {2, 0x0F, 0x0F, 0x0F}).ProfileBoot(1, 4, 0x81).ProfileFlags(1, 0x02);
    first.ProfileName(2, "Floppy").ProfileBoot(2, 4, 0x00).ProfileFlags(2, 0x00);
    first.MenuIndexes(1, 2, 9, true).ProfilePassword(1, "pw").ProfileKeys(1, {0x3B00, 0x1E61});
    second.ProfileName(0, "other").ProfileMap(0, {0x0F, 0x0F, 0x0F, 0x0F}).ProfileBoot(0, 4, 0xF3);
    second.ProfileName(1, "names").ProfileMap(1, {3, 0x0F, 5, 0x0F}).ProfileBoot(1, 2, 0x80);
    second.MenuIndexes(7, 7, 7, true).ProfilePassword(1, "ignored").ProfileKeys(1, {0x1C0D});
    first.WriteTo(disks, 0);
    second.WriteTo(disks, 1);
  }
};

TEST_F(TwoDiskMenu, ReadTakesEachPartFromItsDisk) {
  // A zero byte ends a name like the blanks: an all-zero slot is an unused profile.
  std::fill_n(first.Sector(2) + 32 * 4, 32, 0);
  first.ProfileName(5, std::string("Win\0\0\0ab", 8));
  first.WriteTo(disks, 0);
  TBootProfiles p;
  TBootMenuIndexes ix;
  ASSERT_EQ(ReadBootMenu(p, ix), rc::Ok);
  EXPECT_EQ(p[0].Name, "DOS");
  EXPECT_EQ(p[1].Name, "Linux");
  EXPECT_EQ(p[3].Name, "");
  EXPECT_EQ(p[4].Name, "");
  EXPECT_EQ(p[5].Name, "Win");
  EXPECT_EQ(ix.Default, 1);
  EXPECT_EQ(ix.DefaultNight, 2);
  EXPECT_EQ(ix.ExtraProfile, 9);
  EXPECT_EQ(p[0].BootDrive, 0x80);
  EXPECT_EQ(p[0].Active, 1);
  EXPECT_EQ(p[1].BootDrive, 0x81);  // byte 31 = 80h on disk 81h
  EXPECT_EQ(p[1].Active, 2);        // byte 28 of the boot disk
  EXPECT_EQ(p[2].BootDrive, 0x00);
  EXPECT_EQ(p[0].MapOf(0x80, 0), 0);
  EXPECT_EQ(p[0].MapOf(0x80, 1), 1);
  EXPECT_EQ(p[1].MapOf(0x80, 0), 2);
  EXPECT_EQ(p[1].MapOf(0x81, 0), 3);
  EXPECT_EQ(p[1].MapOf(0x81, 2), 5);
  EXPECT_EQ(p[1].MapOf(0x82, 0), kNoMapEntry);
  EXPECT_TRUE(p[0].FloppyBoot);
  EXPECT_FALSE(p[0].Hidden);
  EXPECT_FALSE(p[1].FloppyBoot);
  EXPECT_TRUE(p[1].Hidden);
  EXPECT_EQ(p[1].Password, "pw");
  EXPECT_EQ(p[1].KeyBuffer[0], 0x3B00);
  EXPECT_EQ(p[1].KeyBuffer[1], 0x1E61);
  EXPECT_EQ(p[1].KeyBuffer[2], 0);
}

TEST_F(TwoDiskMenu, WriteStoresEachDisksView) {
  TBootProfiles p;
  TBootMenuIndexes ix;
  ASSERT_EQ(ReadBootMenu(p, ix), rc::Ok);
  p[1].MapOf(0x81, 1) = 7;
  ix.ExtraProfile = kNoExtraProfile;
  ASSERT_EQ(WriteBootMenu(p, ix), rc::Ok);

  const std::vector<std::uint8_t> s80 = disks.ReadRaw(0, 2), s81 = disks.ReadRaw(1, 2);
  // Profile 1 boots 81h: on 81h byte 31 is 80h and byte 28 its active slot; on 80h the drive itself.
  EXPECT_EQ(s81[32 + 31], 0x80);
  EXPECT_EQ(s81[32 + 28], 2);
  EXPECT_EQ(s80[32 + 31], 0x81);
  EXPECT_EQ(s80[32 + 28], 4);
  // Profile 0 boots 80h: seen from 81h it is F3h with slot 4.
  EXPECT_EQ(s81[31], 0xF3);
  EXPECT_EQ(s81[28], 4);
  EXPECT_EQ(s80[31], 0x80);
  EXPECT_EQ(s80[28], 1);
  // Floppy boot drives stand as they are on every disk.
  EXPECT_EQ(s81[64 + 31], 0x00);
  EXPECT_EQ(s81[32 + 26], 0x73);
  EXPECT_EQ(s81[32 + 27], 0xF5);
  for (const auto* s : {&s80, &s81}) {
    EXPECT_EQ((*s)[496], 3);  // used profiles
    EXPECT_EQ((*s)[508], 1);
    EXPECT_EQ((*s)[494], 2);
    EXPECT_EQ((*s)[500] & 0x04, 0);
    EXPECT_EQ((*s)[25], 0x40);  // preserved byte of slot 0
  }
  EXPECT_EQ(s80[29], 0xF1);  // bits 2-7 preserved
  EXPECT_EQ(s80[30], 'd');
  EXPECT_EQ(std::string(s81.begin(), s81.begin() + 25), "DOS" + std::string(22, ' '));
  // Passwords and keys go to both disks; byte 508 of sector 3 is the default.
  for (int disk = 0; disk < 2; ++disk) {
    const std::vector<std::uint8_t> s3 = PlainSector3(disks, disk);
    EXPECT_EQ(std::string(s3.begin() + 32, s3.begin() + 46), std::string("pw") + std::string(12, '\0'));
    EXPECT_EQ(s3[508], 1);
    for (int k = 148; k < 152; ++k) EXPECT_EQ(s3[k], static_cast<std::uint8_t>(0xA0 + k));
    EXPECT_EQ(disks.ReadRaw(disk, 4)[32], 0x00);
    EXPECT_EQ(disks.ReadRaw(disk, 4)[33], 0x3B);
  }

  TBootProfiles again;
  ASSERT_EQ(ReadBootMenu(again, ix), rc::Ok);
  EXPECT_EQ(ix.ExtraProfile, kNoExtraProfile);
  EXPECT_EQ(again[1].MapOf(0x81, 1), 7);
}

TEST(BootMenu, GermanKeyboardTranslatesHotKeysAndPasswords) {
  dvtest::TempDisks disks({{16, 16, 63}});
  FirstTrackBuilder b = FirstTrackBuilder::Installed(disks.Info(0));
  b.GermanKeyboard(true).MenuIndexes(0, 0, 3, false);
  b.ProfileName(0, "Linux").ProfileName(1, "Yast").ProfileName(2, "Zzz");
  b.ProfilePassword(0, "a/b").ProfilePassword(1, "ABCDEFGHIJKLM");  // 13 characters as stored
  b.WriteTo(disks, 0);
  TBootProfiles p;
  TBootMenuIndexes ix;
  ASSERT_EQ(ReadBootMenu(p, ix), rc::Ok);
  EXPECT_EQ(ix.ExtraProfile, kNoExtraProfile);  // bit 2 clear: 15 whatever byte 495 holds
  EXPECT_EQ(p[0].Password, "a-b");
  EXPECT_EQ(p[1].Password, "ABCDEFGHIJKL");
  p[2].Password = "z\x94";  // German "zö"
  ASSERT_EQ(WriteBootMenu(p, ix), rc::Ok);

  const std::vector<std::uint8_t> s2 = disks.ReadRaw(0, 2);
  EXPECT_EQ(s2[30], 'l');
  EXPECT_EQ(s2[32 + 30], 'z');  // German y is US z
  EXPECT_EQ(s2[64 + 30], 'y');
  const std::vector<std::uint8_t> s3 = PlainSector3(disks, 0);
  // Unchanged passwords keep their bytes; the changed one is stored in the US layout.
  EXPECT_EQ(std::string(s3.begin(), s3.begin() + 14), std::string("a/b") + std::string(11, '\0'));
  EXPECT_EQ(std::string(s3.begin() + 32, s3.begin() + 46), "ABCDEFGHIJKLM" + std::string(1, '\0'));
  EXPECT_EQ(std::string(s3.begin() + 64, s3.begin() + 78), std::string("y;") + std::string(12, '\0'));
  ASSERT_EQ(ReadBootMenu(p, ix), rc::Ok);
  EXPECT_EQ(p[2].Password, "z\x94");
}

TEST(BootMenu, NoDiskWithTheBootManager) {
  dvtest::TempDisks disks({{16, 16, 63}});
  TBootProfiles p;
  TBootMenuIndexes ix;
  EXPECT_EQ(ReadBootMenu(p, ix), rc::BootManagerNotFound);
  EXPECT_EQ(p[0].BootDrive, drv::None);
  EXPECT_EQ(p[0].MapOf(0x80, 0), kNoMapEntry);
  EXPECT_EQ(WriteBootMenu(p, ix), rc::Ok);
  EXPECT_EQ(disks.ReadRaw(0, 0, 19), std::vector<std::uint8_t>(19 * 512, 0));
}

}  // namespace
