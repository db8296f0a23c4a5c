// The burner dialog driven as a user would, under a private Xvfb, writing real images with the engine.
#include <sys/mount.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "burn_engine.h"
#include "burn_messages.h"
#include "dvd_fixture.h"
#include "image_file_device.h"
#include "numedia_form.h"
#include "open_burner.h"
#include "scoped_env.h"
#include "settings_store.h"
#include "xvfb_server.h"

namespace slidora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A writer the engine lists but the dialog must leave out.
class ReadOnlyDrive : public BurnDevice {
  public:
    // Reporting itself as incompatible is what the dialog must filter on; every other query
    // answers with empty or zero values.
    bool IsCompatibleWriter() const override { return false; }
    std::string DeviceName() const override { return "Old CD-ROM"; }
    bool SupportsCapability(int) const override { return false; }
    void QueryMedia(int) override {}
    int WriteSpeedCount() const override { return 0; }
    int WriteSpeedAt(int) const override { return 0; }
    double WriteSpeedFactor(int) const override { return 0; }
    MediaState MediaInfo() const override { return {}; }
    int64_t FreeBlocks(int) const override { return 0; }
    // Opening always fails and sets the error text, so an accidental write to this device would
    // surface as an error.
    std::unique_ptr<WriteTarget> OpenForWrite(std::string& error, int&) override {
        error = "not a writer";
        return nullptr;
    }
};

// The dialog, remembering what it told the user and what auto-verify reported.
class Form : public Tnumediaform {
  public:
    // The message sink collects what the dialog would have told the user, so the tests can assert
    // on it instead of on message boxes. The file chooser reads `target` only when it is called,
    // so assigning `target` after the lambda is set, or between burns, chooses the file for the
    // next write.
    Form(BurnEngine& engine, const std::string& folder, const std::string& iso) : Tnumediaform(engine) {
        SourceFolder = folder;
        setSettleTime(0);
        setMessageSink([this](const QString& m) { messages.push_back(m.toStdString()); });
        setImageFileChooser([this] { return QString::fromStdString(target); });
        target = iso;
    }
    // Panel 0 is copied as soon as verification finishes, because the dialog later overwrites it
    // with "Write Completed!".
    void OnFileVerifyComplete(long m, long n) override {
        Tnumediaform::OnFileVerifyComplete(m, n);
        verifyPanel = panelText(0).toStdString();
    }
    // The write runs while Button1's click has already returned. This loop pumps the Qt event loop
    // in 20 ms slices so the progress and completion events get delivered, and it stops when the
    // exact text has arrived or the deadline passes.
    bool waitForMessage(const std::string& text, int ms = 60000) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (std::find(messages.begin(), messages.end(), text) != messages.end())
                return true;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return false;
    }
    // Idle means the burn button is enabled, the cancel button (Button2) is disabled, and the
    // device choice is open again.
    bool idle() const { return Button1->isEnabled() && !Button2->isEnabled() && cboDevices->isEnabled(); }
    std::vector<std::string> items(QComboBox* box) const {
        std::vector<std::string> v;
        for (int i = 0; i < box->count(); ++i)
            v.push_back(box->itemText(i).toStdString());
        return v;
    }

    std::vector<std::string> messages;
    std::string verifyPanel;
    std::string target;
};

class NumediaFormTest : public ::testing::Test {
  protected:
    // The order matters here. The X server must be running and DISPLAY exported, and
    // QT_QPA_PLATFORM set, before QApplication is built. argc and argv are static because
    // QApplication keeps referring to them. A single DVD tree is made once and shared by every
    // test.
    static void SetUpTestSuite() {
        xvfb_ = new test::XvfbServer(1024, 768, 24);
        xvfb_->exportDisplay();
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "numedia_form_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        base_ = new TempDir("slidora-form");
        dvd_ = test::MakeDvdTree(base_->path(), "dvd");
    }
    // Teardown runs in the reverse order, so the application is gone before its X server stops.
    static void TearDownTestSuite() {
        delete base_;
        delete app_;
        delete xvfb_;
    }

    static test::XvfbServer* xvfb_;
    static QApplication* app_;
    static TempDir* base_;
    static std::string dvd_;
};

test::XvfbServer* NumediaFormTest::xvfb_ = nullptr;
QApplication* NumediaFormTest::app_ = nullptr;
TempDir* NumediaFormTest::base_ = nullptr;
std::string NumediaFormTest::dvd_;

// This test checks the dialog's defaults, then burns one image with auto-verify and a second one
// without it, changing the volume identifier just before each click.
TEST_F(NumediaFormTest, WritesTheImageTwiceWithTheVolumeIdTypedLast) {
    TempDir out("slidora-out");
    BurnEngine engine(BurnEngineOptions{.scanDrives = false});
    Form form(engine, dvd_, out.path() + "/first.iso");
    form.show();

    EXPECT_TRUE(form.messages.empty());
    EXPECT_EQ(form.items(form.cboDevices), std::vector<std::string>{"ISO image file"});
    EXPECT_EQ(form.items(form.cboWriteSpeed), std::vector<std::string>{"MAX"});  // a file reports no speeds
    EXPECT_EQ(form.items(form.cboVolumeType), std::vector<std::string>{"ISO9660/UDF (DVDVideo) Bridge"});
    // The volume ID field starts out holding the source folder's path.
    EXPECT_EQ(form.strVolumeID->text().toStdString(), dvd_);
    EXPECT_FALSE(form.chkUseBufferProtect->isEnabled());
    EXPECT_FALSE(form.chkUseBufferProtect->isChecked());
    EXPECT_TRUE(form.chkusefiledates->isChecked());
    EXPECT_EQ(form.txtVolIdentifier->text(), "New Disc");
    EXPECT_TRUE(form.idle());
    EXPECT_EQ(form.panelText(0).toStdString(),
              "Data Image Size: " + std::to_string(static_cast<long long>(engine.DataImage().ImageSize())));
    EXPECT_EQ(form.panelText(1), "Files: 5");
    EXPECT_EQ(form.panelText(2), "Folders: 2");  // AUDIO_TS and VIDEO_TS

    form.txtVolIdentifier->setText("FIRST");
    form.chkAutoVerify->setChecked(true);
    form.Button1->click();
    EXPECT_FALSE(form.idle());
    // close() returns false while a write runs, so the window stays open.
    EXPECT_FALSE(form.close());  // refused while the write runs
    EXPECT_TRUE(form.isVisible());
    ASSERT_TRUE(form.waitForMessage("Write and Verify Complete!")) << ::testing::PrintToString(form.messages);
    EXPECT_EQ(form.verifyPanel, "Auto-Verify...Complete (5 of 5 MATCHED)");
    EXPECT_EQ(form.panelText(0), "Write Completed!");
    EXPECT_EQ(form.prgTotalProgress->value(), 100);
    EXPECT_TRUE(form.idle());
    // Matching lsdvd title lines show that the image carries the same DVD structure as the source
    // folder.
    EXPECT_EQ(test::LsdvdTitles(out.path() + "/first.iso"), test::LsdvdTitles(dvd_));
    EXPECT_NE(test::IsoInfo(out.path() + "/first.iso").find("Volume id: FIRST\n"), std::string::npos);

    // Messages are cleared so that the wait below cannot be satisfied by the first burn's
    // messages.
    form.messages.clear();
    form.target = out.path() + "/second.iso";
    form.txtVolIdentifier->setText("SECOND");
    form.chkAutoVerify->setChecked(false);
    form.Button1->click();
    ASSERT_TRUE(form.waitForMessage("Write Complete!")) << ::testing::PrintToString(form.messages);
    EXPECT_NE(test::IsoInfo(out.path() + "/second.iso").find("Volume id: SECOND\n"), std::string::npos);
    // Only the two images remain, so neither write leaves stray files in the output folder.
    EXPECT_EQ(test::FolderNames(out.path()), (std::vector<std::string>{"first.iso", "second.iso"}));
    EXPECT_TRUE(form.close());
}

TEST_F(NumediaFormTest, CancelDuringTheWriteLeavesNoImage) {
    TempDir out("slidora-out");
    BurnEngine engine(BurnEngineOptions{.scanDrives = false});
    Form form(engine, dvd_, out.path() + "/talk.iso");
    form.show();
    // Cancel is clicked immediately, while the write is still running.
    form.Button1->click();
    ASSERT_TRUE(form.Button2->isEnabled());
    form.Button2->click();
    // The aborting text appears at the moment of the click. The final cancelled state comes later,
    // through the event loop.
    EXPECT_EQ(form.panelText(0), "Aborting Write...Please Wait!");
    ASSERT_TRUE(form.waitForMessage("Write Cancelled!")) << ::testing::PrintToString(form.messages);
    EXPECT_EQ(form.panelText(0), "Write Cancelled....");
    EXPECT_TRUE(form.idle());
    // An empty folder shows that the partly written image was removed.
    EXPECT_TRUE(test::FolderNames(out.path()).empty());
    EXPECT_TRUE(form.close());
}

TEST_F(NumediaFormTest, TooLittleRoomGivesTheFreeSpaceMessage) {
    TempDir out("slidora-out");
    std::string small = out.path() + "/small";
    fs::create_directory(small);
    // A real 1 MiB file system where this machine allows mounting; else the device's free-space seam.
    bool mounted = mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") == 0;
    // When the tmpfs is mounted, the built-in image writer writes into the small file system. When
    // it is not, that writer is switched off and the probed device replaces it.
    BurnEngineOptions options{.scanDrives = false, .imageWriter = mounted};
    if (!mounted) {
        options.moreDevices = [] {
            auto d = std::make_unique<ImageFileDevice>();
            d->SetFreeSpaceProbe([](const std::string&) -> int64_t { return 1 << 20; });
            std::vector<std::unique_ptr<BurnDevice>> v;
            v.push_back(std::move(d));
            return v;
        };
    }
    {
        // The inner scope destroys the form and the engine before the unmount below.
        BurnEngine engine(options);
        Form form(engine, dvd_, small + "/talk.iso");
        form.show();
        form.Button1->click();
        // The required size is whole megabytes by integer division. For example, 5767168 bytes /
        // 1024 / 1024 gives 5.
        std::string required = GeneralNumber(engine.DataImage().ImageSize() / 1024 / 1024);
        EXPECT_EQ(form.messages,
                  std::vector<std::string>{"Free Space on the loaded disc is 1 MB!This data image "
                                           "requires " +
                                           required + " MB of Free Space!"});
        EXPECT_TRUE(form.idle());
        EXPECT_TRUE(test::FolderNames(small).empty());
    }
    // Only a file system that this test mounted is unmounted.
    if (mounted)
        umount(small.c_str());
}

TEST_F(NumediaFormTest, NoWriterAtAllIsSaidOnShowAndOnBurn) {
    // With no drive scan and no image writer, the engine offers no device at all.
    BurnEngine engine(BurnEngineOptions{.scanDrives = false, .imageWriter = false});
    Form form(engine, dvd_, "");
    form.show();
    EXPECT_EQ(form.messages,
              std::vector<std::string>{
                  "There are no compatible devices reported. Some older devices are not currently "
                  "supported."});
    EXPECT_TRUE(form.idle());
    // With no device, there are no write speeds to list.
    EXPECT_EQ(form.cboWriteSpeed->count(), 0);
    form.messages.clear();
    form.Button1->click();
    EXPECT_EQ(form.messages, std::vector<std::string>{"There is no recognized DVD writer!"});
    EXPECT_TRUE(form.close());
}

TEST_F(NumediaFormTest, WithoutTheDiscLibraryTheImageFileWriterStillWorks) {
    // The guard is declared first, so it outlives the engine and restores the start function only
    // after the engine is destroyed.
    test::WithoutDiscLibrary noLibburn;
    TempDir out("slidora-out");
    // Default options are used here, so the engine tries the disc library, which fails, and still
    // adds the image file writer.
    BurnEngine engine;
    Form form(engine, dvd_, out.path() + "/talk.iso");
    form.show();
    EXPECT_EQ(form.messages, std::vector<std::string>{"Devices Cannot be initialized...Contact support!"});
    EXPECT_TRUE(form.idle());
    EXPECT_EQ(form.items(form.cboDevices), std::vector<std::string>{"ISO image file"});
    form.messages.clear();
    form.chkAutoVerify->setChecked(true);
    form.Button1->click();
    ASSERT_TRUE(form.waitForMessage("Write and Verify Complete!")) << ::testing::PrintToString(form.messages);
    EXPECT_EQ(form.verifyPanel, "Auto-Verify...Complete (5 of 5 MATCHED)");
    EXPECT_EQ(test::LsdvdTitles(out.path() + "/talk.iso"), test::LsdvdTitles(dvd_));
    EXPECT_EQ(test::FolderNames(out.path()), std::vector<std::string>{"talk.iso"});
    EXPECT_TRUE(form.close());
}

TEST_F(NumediaFormTest, OnlyCompatibleWritersAreListedAndTheChoiceWritesToTheRightOne) {
    TempDir out("slidora-out");
    BurnEngineOptions options{.scanDrives = false};
    options.moreDevices = [] {
        std::vector<std::unique_ptr<BurnDevice>> v;
        v.push_back(std::make_unique<ReadOnlyDrive>());
        return v;
    };
    BurnEngine engine(options);
    Form form(engine, dvd_, out.path() + "/talk.iso");
    form.show();
    // The engine knows two devices but the list shows one. A successful write to talk.iso shows
    // that the list position is mapped back to the right engine device.
    ASSERT_EQ(engine.DeviceCount(), 2);
    EXPECT_EQ(form.items(form.cboDevices), std::vector<std::string>{"ISO image file"});
    form.Button1->click();
    ASSERT_TRUE(form.waitForMessage("Write Complete!")) << ::testing::PrintToString(form.messages);
    EXPECT_TRUE(fs::exists(out.path() + "/talk.iso"));
}

TEST_F(NumediaFormTest, UnusableDriveIsNamedWithItsReason) {
    TempDir nodes("slidora-nodes");
    // sr0 is a dangling link, so it matches the pattern but cannot be opened. The message gives
    // its path and the system error text.
    fs::create_symlink(nodes.path() + "/gone", nodes.path() + "/sr0");
    BurnEngine engine(BurnEngineOptions{.driveNodes = {nodes.path() + "/sr*"}});
    Form form(engine, dvd_, "");
    form.show();
    ASSERT_FALSE(form.messages.empty());
    EXPECT_EQ(form.messages.back(),
              "Some drives cannot be used:\n" + nodes.path() + "/sr0: No such file or directory");
}

// The job's way in: the settings file leaves every writer out; the real message boxes say so on show
// and on "&Burn", and the modal dialog then closes.
TEST_F(NumediaFormTest, OpenedByTheJobWithWritersLeftOutBySettings) {
    TempDir config("slidora-config");
    // The environment is changed before the store is built, so DefaultFilePath is resolved with it
    // in place.
    test::ScopedEnv configHome("XDG_CONFIG_HOME", config.path());
    SettingsStore store(SettingsStore::DefaultFilePath());
    // Both settings are "0", so neither the image writer nor scanned drives are available to the
    // dialog.
    store.WriteSetting("BurnerImageWriter", "0");
    store.WriteSetting("BurnerScanDrives", "0");

    std::vector<std::string> messages;
    bool clicked = false;
    // OpenBurner blocks in modal loops, so this timer polls the active modal widget every 50 ms.
    // It answers message boxes, clicks Burn once after the first message, and closes the dialog
    // after the second message or after 30 s, so the test cannot hang.
    QTimer answer;
    QDeadlineTimer deadline(30000);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages.push_back(box->text().toStdString());
            box->accept();
        } else if (auto* form = qobject_cast<Tnumediaform*>(modal)) {
            // Clicked from the event loop: a message box opened inside this timer's own slot would
            // never be answered, as the timer does not fire again until the slot returns.
            if (messages.size() == 1 && !clicked) {
                clicked = true;
                QTimer::singleShot(0, form->Button1, &QPushButton::click);
            } else if (messages.size() >= 2 || deadline.hasExpired())
                form->close();
        }
    });
    answer.start(50);

    // Settings reach the burner through this reader, which looks names up in the store written
    // above. The call returns only when the dialog closes.
    OpenBurner(dvd_, BurnerOptions([&store](const std::string& name) { return store.ReadSetting(name); }));

    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "There are no compatible devices reported. Some older devices are not currently supported.",
                  "There is no recognized DVD writer!"}));
}

}  // namespace
}  // namespace slidora
