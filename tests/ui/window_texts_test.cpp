// Every window of the program at its own size with the machine's default fonts: no button, label
// or group caption is cut, on any page of a wizard.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QtTest>

#include "tests/ui/support_program.h"
#include "ui/dialogs/copy_progress_dialog.h"
#include "ui/dialogs/partition_dialog.h"
#include "ui/dialogs/partition_target_dialog.h"
#include "ui/dialogs/search_part_param_dialog.h"
#include "ui/dialogs/select_id_dialog.h"
#include "ui/message_dialog.h"
#include "ui/start/command_line_window.h"
#include "ui/wizards/format_wizard.h"
#include "ui/wizards/rescue_disk_wizard.h"

using namespace dvtest;

namespace {

// Turns a caption into what is seen on screen: "&Fertig" becomes "Fertig" and "A && B" becomes "A
// & B". The doubled ampersand is parked as character 1 first, otherwise removing the single ones
// would delete it too.
QString Shown(QString text) {
  text.replace("&&", QString(QChar(1)));
  text.remove('&');
  return text.replace(QChar(1), '&');
}

// Width of the widest line in the widget's own font, with the shortcut marks taken out because
// they take no room.
int TextWidth(const QWidget* w, const QString& text) {
  int widest = 0;
  for (const QString& line : Shown(text).split('\n')) widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
  return widest;
}

// The room a button's style leaves for its text.
QRect ButtonTextRoom(QAbstractButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  // Push buttons and tool buttons are both measured with this element; check boxes and radio
  // buttons need their own, which leaves out the indicator.
  QStyle::SubElement element = QStyle::SE_PushButtonContents;
  if (qobject_cast<QCheckBox*>(button)) element = QStyle::SE_CheckBoxContents;
  if (qobject_cast<QRadioButton*>(button)) element = QStyle::SE_RadioButtonContents;
  QRect room = button->style()->subElementRect(element, &option, button);
  // An icon shares the contents rectangle with the text, so its width and 4 pixels more are taken
  // off.
  if (!button->icon().isNull() && element == QStyle::SE_PushButtonContents) room.setWidth(room.width() - button->iconSize().width() - 4);
  return room;
}

// Why the widget's text does not show whole, or an empty text.
QString CutReason(QWidget* w) {
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    auto* tool = qobject_cast<QToolButton*>(w);
    // A tool button that shows its icon alone may carry a text that is not drawn, so it cannot be
    // cut.
    if (button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)) return {};
    const QRect room = ButtonTextRoom(button);
    if (TextWidth(button, button->text()) > room.width() || button->fontMetrics().height() > room.height())
      return QString("needs %1 x %2, has %3 x %4")
          .arg(TextWidth(button, button->text()))
          .arg(button->fontMetrics().height())
          .arg(room.width())
          .arg(room.height());
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    if (label->text().isEmpty()) return {};
    // A wrapping label can trade width for height, so just the height it needs at its present
    // width counts; the width of 0 always passes. Other labels must have room for their full size
    // hint.
    const QSize need = label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->sizeHint();
    if (need.width() > label->width() || need.height() > label->height())
      return QString("needs %1 x %2, has %3 x %4").arg(need.width()).arg(need.height()).arg(label->width()).arg(label->height());
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    if (group->title().isEmpty()) return {};
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // The style places the caption from the left, so a title that is too long shows as a right
    // edge past the group's width.
    if (label.right() > group->width()) return QString("caption ends at %1 of %2").arg(label.right()).arg(group->width());
  } else {
    // Widgets of other kinds leave here, before the check against their parents.
    return {};
  }
  // A parent cuts what reaches beyond it.
  for (QWidget* child = w; child->parentWidget() && !child->isWindow(); child = child->parentWidget()) {
    // A child's geometry is in its parent's coordinates, so it is compared with the parent's
    // rectangle at 0,0. The walk goes up to the window, which also finds a label that fits its
    // panel while the panel itself sticks out.
    if (!child->parentWidget()->rect().contains(child->geometry()))
      return QString("%1 reaches beyond %2").arg(child->objectName(), child->parentWidget()->objectName());
  }
  return {};
}

// "window/widget: reason" for every visible text that is cut.
QStringList CutTexts(QWidget* window, const QString& name) {
  QStringList cut;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // Visibility is asked relative to the window, so this works even while the window is hidden,
    // and the hidden pages of a wizard are left out. Widgets that belong to another window below
    // this one are skipped as well; they are measured when that window is passed in.
    if (!w->isVisibleTo(window) || w->window() != window) continue;
    const QString reason = CutReason(w);
    if (!reason.isEmpty()) cut << name + "/" + w->objectName() + ": " + reason;
  }
  return cut;
}

}  // namespace

class WindowTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    config_ = std::make_unique<ConfigFolder>();
    disks_ = std::make_unique<TempDisks>(std::vector<DiskSpec>(2, DiskSpec{}));
    FakeBootstrap::Setup setup = Program::SetupFor(*disks_, 2);
    program_ = std::make_unique<Program>(setup);
    // A cylinder is 16,065 sectors. The two entries of the second disk therefore meet without a
    // gap: 63 to 128,519 and 128,520 to 257,039.
    const std::uint32_t cylinder = 255 * 63;
    program_->bootstrap->Mbr(0)->Put(0, 0x06, 63, 8 * cylinder - 1, "DATEN");
    program_->bootstrap->Mbr(1)->Put(0, 0x0B, 63, 8 * cylinder - 1);
    program_->bootstrap->Mbr(1)->Put(1, 0x06, 8 * cylinder, 16 * cylinder - 1);
    QVERIFY(program_->Startup());
  }
  void cleanup() {
    // The program goes before the disks it was set up on.
    program_.reset();
    disks_.reset();
  }

  void mainAndTableWindows() {
    QStringList cut = CutTexts(program_->main.get(), "FMain");
    // A slot of the list may be null and is then passed over.
    for (QWidget* window : TableWindows)
      if (window) cut << CutTexts(window, "table window");
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
  }

  void dialogs() {
    QStringList cut;
    // Shows one dialog, collects its cut texts and hides it again. QVERIFY returns from the lambda
    // alone, so when a dialog does not appear the test is marked as failed but the remaining
    // dialogs are still measured.
    auto check = [&cut](QWidget* dialog, const QString& name) {
      dialog->show();
      QVERIFY(QTest::qWaitForWindowExposed(dialog));
      cut << CutTexts(dialog, name);
      dialog->hide();
    };
    check(FAbout, "FAbout");
    check(FReboot, "FReboot");
    check(FPassword, "FPassword");
    check(FSelectID, "FSelectID");
    check(FSearchPartParam, "FSearchPartParam");
    // The dialogs below get their table and entry before check shows them.
    FPartitionDialog->BootstrapRef = program_->main->BootstrapRef;
    FPartitionDialog->Disk = 0x80;
    FPartitionDialog->Index = 0;
    check(FPartitionDialog, "FPartitionDialog");
    FPartition->TableRef = program_->bootstrap->MBRTables[0];
    FPartition->Index = 1;
    FPartition->Mode = 0;
    check(FPartition, "FPartition");
    // Source and target are the two entries that init put on the second disk.
    FCopy->SourceRef = program_->bootstrap->MBRTables[1];
    FCopy->SourceIndex = 0;
    FCopy->DestRef = program_->bootstrap->MBRTables[1];
    FCopy->DestIndex = 1;
    check(FCopy, "FCopy");
    TFCommandLine output;
    check(&output, "FCommandLine");
    output.SetButtonCaption(Oem("Schließen"));
    // Measured a second time, since the new caption needs a different width.
    check(&output, "FCommandLine");
    TMessageBox question;
    question.Caption = "Bestätigung";
    question.Text = "Soll die gesamte 2. Festplatte gelöscht werden? (J/N) ";
    question.Kind = mbkind::Confirmation;
    // Three buttons and help together with a long question make this a crowded box.
    question.Buttons = {idbtn::Yes, idbtn::No, idbtn::Cancel};
    question.HasHelp = true;
    TMessageDialog box(QString::fromUtf8(question.Caption.c_str()), QString::fromUtf8(question.Text.c_str()), question);
    check(&box, "TMessageDialog");
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
  }

  // Each page with the captions its buttons have there.
  void wizardPages() {
    QStringList cut;
    FFormat->TableRef = program_->bootstrap->MBRTables[0];
    FFormat->Index = 0;
    FFormat->show();
    QVERIFY(QTest::qWaitForWindowExposed(FFormat));
    cut << CutTexts(FFormat, "FFormat page 1");
    // The wizard stays open while its pages change, so each call of CutTexts sees the page that is
    // current at that moment.
    FFormat->ShowFileSystemPage();
    cut << CutTexts(FFormat, "FFormat page 2");
    FFormat->FormatNow();
    cut << CutTexts(FFormat, "FFormat page 3");
    FFormat->hide();

    FRescueDisk->BootstrapRef = program_->main->BootstrapRef;
    FRescueDisk->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRescueDisk));
    cut << CutTexts(FRescueDisk, "FRescueDisk page 1");
    auto* pages = FRescueDisk->findChild<QStackedWidget*>("FPages");
    QVERIFY(pages);
    // The page is switched directly, so its texts can be measured without building a floppy.
    pages->setCurrentWidget(FRescueDisk->findChild<QWidget*>("FPBuildDisk"));
    // Stage labels may be hidden, and CutTexts passes over hidden widgets; showing them all
    // measures the fullest state of the page.
    for (QLabel* stage : pages->currentWidget()->findChildren<QLabel*>()) stage->setVisible(true);
    cut << CutTexts(FRescueDisk, "FRescueDisk page 2");
    FRescueDisk->hide();
    // Checked once at the end, so one run names the cut texts of both wizards.
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
  }

 private:
  std::unique_ptr<ConfigFolder> config_;
  std::unique_ptr<TempDisks> disks_;
  std::unique_ptr<Program> program_;
};

QTEST_MAIN(WindowTextsTest)
#include "window_texts_test.moc"
