/*
 * Tests the main window against a private X display, together with the command-line parsers it
 * shares the program with. One Xvfb server and one QApplication serve the whole suite, while each
 * test builds its own TmainForm over fake stages whose recording calls an optional onRecord hook
 * mid-job. That hook lets a test look at the window while a job runs. BoxAnswerer answers the
 * window's modal message boxes from a polling timer and keeps a transcript of them. The free tests
 * at the end check ParseBatchArguments, ParseCommandLine and DisplayAvailable with plain inputs.
 */
#include "main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app_paths.h"
#include "app_test_support.h"
#include "batch.h"
#include "command_line.h"
#include "settings_store.h"
#include "translations.h"
#include "xvfb_server.h"

namespace slidora {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Stands in for the desktop's file handler.
class UrlCatcher : public QObject {
    Q_OBJECT
  public slots:
    // Registered with QDesktopServices as the handler for file URLs, this slot keeps the last URL
    // the window asked to open instead of launching anything.
    void open(const QUrl& url) { opened = url; }

  public:
    QUrl opened;
};

// The real window on a private X server, with fake stages and private data and settings folders.
class MainFormTest : public ::testing::Test, protected test::ShellUser {
  protected:
    // The server is exported and the platform, language and locale are set before the QApplication
    // exists, so Qt connects to this display over xcb and starts in English. argc and argv are
    // static because QApplication keeps references to them for its whole lifetime.
    static void SetUpTestSuite() {
        server_ = new test::XvfbServer(1024, 768, 24);
        server_->exportDisplay();
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("LANGUAGE", "en_US");
        qputenv("LC_ALL", "C.UTF-8");
        static int argc = 1;
        static char name[] = "app_gui_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    // The application is deleted before the display server it is connected to.
    static void TearDownTestSuite() {
        delete app_;
        delete server_;
    }

    void SetUp() override {
        // The fake recording always succeeds with two slides and two segments. It runs onRecord
        // after collecting the paths, while the job is still in progress, so a test can inspect or
        // close the window mid-job.
        stages.record = [this](const std::string&, const WorkTree& tree, JobView&, const RecordingCheck&,
                               const RecordingOptions&) {
            Recording recording{true, 2, {}};
            for (int n = 1; n <= 2; ++n) {
                recording.segments.push_back({tree.segmentAvi(n), tree.segmentMpg(n)});
            }
            if (onRecord) {
                onRecord();
            }
            return recording;
        };
        test::SucceedingLaterStages(stages);
    }

    // The taskbar callback logs each visibility request. The form is shown and the test waits
    // until X has exposed it, so widget visibility and modal boxes behave as on screen.
    std::unique_ptr<TmainForm> MakeForm() {
        auto form = std::make_unique<TmainForm>(
            settings, *store, *translations, stages,
            JobEnvironment{[this] { return appData; }, [this] { return programFolder; },
                           [this](bool visible) { taskbarCalls.push_back(visible); }});
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    template <typename T>
    static T* Find(TmainForm& form, const char* name) {
        // The lookup is by object name, and a missing child is reported as a test failure rather
        // than crashing later on a null pointer.
        T* child = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // The kinds are tried in a fixed order (buttons, which include check boxes, then labels,
    // menus, actions and group boxes), and the first child found with the name gives the caption.
    static QString Caption(TmainForm& form, const char* name) {
        if (auto* button = form.findChild<QAbstractButton*>(QString::fromLatin1(name))) {
            return button->text();
        }
        if (auto* label = form.findChild<QLabel*>(QString::fromLatin1(name))) {
            return label->text();
        }
        if (auto* menu = form.findChild<QMenu*>(QString::fromLatin1(name))) {
            return menu->title();
        }
        if (auto* action = form.findChild<QAction*>(QString::fromLatin1(name))) {
            return action->text();
        }
        if (auto* group = form.findChild<QGroupBox*>(QString::fromLatin1(name))) {
            return group->title();
        }
        ADD_FAILURE() << "no component " << name;
        return {};
    }

    // Answers the window's message boxes as they open (Cancel where there is a choice) and keeps what
    // they said, one line each: "Message: ", "Error: " or "Question: ... -> Cancel".
    class BoxAnswerer {
      public:
        // A modal QMessageBox runs its own event loop, so the 10 ms timer keeps firing inside it.
        // Each tick checks the active modal widget and closes only a visible message box. Question
        // boxes get Cancel, so a burn is never confirmed. Critical boxes are logged as "Error: "
        // and all others as "Message: ".
        BoxAnswerer() {
            QObject::connect(&timer_, &QTimer::timeout, [this] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box == nullptr || !box->isVisible()) {
                    return;
                }
                const std::string text = box->text().toStdString();
                if (box->icon() == QMessageBox::Question) {
                    lines_ += "Question: " + text + " -> Cancel\n";
                    box->done(QMessageBox::Cancel);
                } else {
                    lines_ += (box->icon() == QMessageBox::Critical ? "Error: " : "Message: ") + text + "\n";
                    box->done(QMessageBox::Ok);
                }
            });
            timer_.start(10);
        }
        const std::string& text() const { return lines_; }

      private:
        QTimer timer_;
        std::string lines_;
    };

    static test::XvfbServer* server_;
    static QApplication* app_;
    JobSettings settings;
    JobStages stages;
    std::function<void()> onRecord;
    std::vector<bool> taskbarCalls;
};

test::XvfbServer* MainFormTest::server_ = nullptr;
QApplication* MainFormTest::app_ = nullptr;

// The window has a fixed size because its minimum equals its maximum. Building the form makes
// exactly one taskbar call, asking for visibility.
TEST_F(MainFormTest, ShowsTheWindowWithItsCaptionsAndControls) {
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), "Slidora For PowerPoint");
    EXPECT_EQ(form->centralWidget()->size(), QSize(482, 478));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    struct Case {
        const char* name;
        const char* caption;
    } captions[] = {
        {"File1", "File"},
        {"Exit1", "Exit"},
        {"Language1", "Language"},
        {"English1", "English"},
        {"French1", "French"},
        {"Spanish1", "Spanish"},
        {"Germany1", "German"},
        {"Help1", "Help"},
        {"Content1", "Content"},
        {"About1", "About"},
        {"Label1", "PowerPoint File:"},
        {"Label2", "DVD Files Output Root:"},
        {"Label3", "Mode:"},
        {"Label4", "Aspect Ratio:"},
        {"GroupBox1", " Preview "},
        {"Label5", "Total Progress"},
        {"Button3", "Convert"},
        {"Button2", ".."},
        {"OnScreenBox", "Show the presentation on my screen while recording"},
    };
    for (const auto& c : captions) {
        EXPECT_EQ(Caption(*form, c.name).toStdString(), c.caption) << c.name;
    }
    auto* mode = Find<QComboBox>(*form, "ComboBox1");
    EXPECT_TRUE(mode->isEditable());
    EXPECT_EQ(mode->currentText(), "NTSC");
    EXPECT_EQ(mode->count(), 2);
    EXPECT_EQ(mode->itemText(1), "PAL");
    auto* aspect = Find<QComboBox>(*form, "ComboBox2");
    EXPECT_EQ(aspect->currentText(), "4:3");
    EXPECT_EQ(aspect->itemText(1), "16:9");
    EXPECT_EQ(Find<QLabel>(*form, "Image1")->size(), QSize(281, 201));
    EXPECT_TRUE(Find<QWidget>(*form, "Panel1")->isVisible());
    EXPECT_FALSE(Find<QWidget>(*form, "Panel2")->isVisible());
    EXPECT_EQ(Find<QProgressBar>(*form, "ProgressBar1")->maximum(), 100);
    EXPECT_EQ(Find<QLineEdit>(*form, "Edit3")->text().toStdString(), appData + "/quillmark/slidora");
    EXPECT_EQ(taskbarCalls, std::vector<bool>{true});
    auto menus = form->menuBar()->actions();
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(Find<QMenu>(*form, "Help1")->actions().size(), 3);  // Content, separator, About
    // The show's own sound unless the user chose otherwise; the choice is one of three.
    EXPECT_TRUE(Find<QAction>(*form, "ShowSound1")->isChecked());
    // The sound choices behave as a group: picking the microphone sets the setting and unchecks
    // the show's own sound.
    Find<QAction>(*form, "Microphone1")->trigger();
    EXPECT_EQ(form->settings().Sound, SoundChoice::Microphone);
    EXPECT_FALSE(Find<QAction>(*form, "ShowSound1")->isChecked());
}

TEST_F(MainFormTest, LanguageSwitchTranslatesAndIsStoredForTheNextStart) {
    {
        auto form = MakeForm();
        Find<QAction>(*form, "French1")->trigger();
        EXPECT_EQ(Caption(*form, "Button3"), "Convertir");
        EXPECT_EQ(Caption(*form, "File1"), "Fichier");
        EXPECT_EQ(Caption(*form, "Language1"), "Langue");
        EXPECT_EQ(Caption(*form, "Help1"), "Aide");
        EXPECT_EQ(Caption(*form, "Label1"), "Fichier PowerPoint :");
        EXPECT_EQ(settings.LanguageCode, "fr");
    }
    EXPECT_EQ(store->ReadSetting("Language"), "fr");
    {
        // A new form starts from the stored "fr". The codes stored for the other languages include
        // "sp" for Spanish.
        auto form = MakeForm();  // the next start reads the stored language
        EXPECT_EQ(Caption(*form, "Button3"), "Convertir");
        Find<QAction>(*form, "Germany1")->trigger();
        EXPECT_EQ(Caption(*form, "Button3"), "Konvertieren");
        Find<QAction>(*form, "Spanish1")->trigger();
        EXPECT_EQ(Caption(*form, "Label4"), "Relación de aspecto:");
        EXPECT_EQ(store->ReadSetting("Language"), "sp");
        Find<QAction>(*form, "English1")->trigger();
        EXPECT_EQ(Caption(*form, "Button3"), "Convert");
        EXPECT_EQ(Caption(*form, "Help1"), "Help");
    }
    // English is stored as an empty value with the key still present in the file, not as a removed
    // key.
    EXPECT_EQ(store->ReadSetting("Language"), "");
    EXPECT_NE(ReadFile(store->filePath()).find("Language=\n"), std::string::npos);
}

TEST_F(MainFormTest, UnwritableSettingsAreReportedAndTheProgramGoesOn) {
    // "blocked" is a plain file, so the settings file below it can never be written.
    WriteFile(temp.str("blocked"), "file");
    store = std::make_unique<SettingsStore>(temp.str("blocked/Slidora For PowerPoint.conf"));
    auto form = MakeForm();
    BoxAnswerer out;
    Find<QAction>(*form, "French1")->trigger();
    EXPECT_EQ(Caption(*form, "Button3"), "Convertir");
    // The language switches even though saving it fails, and the failure is reported in the newly
    // chosen French.
    EXPECT_NE(out.text().find("Error: Le choix de la langue n'a pas pu être enregistré"), std::string::npos)
        << out.text();
    Find<QAction>(*form, "English1")->trigger();
}

TEST_F(MainFormTest, HelpLooksInTheDataFolderBeforeAJobAndInTheWorkRootAfter) {
    // A program folder without a shipped guide: only the help file the user put there counts.
    const std::string built = programFolder;
    // A fresh program folder holds only ini.bmp, copied because the job loads it, so no shipped
    // guide can be found.
    programFolder = temp.str("program") + "/";
    std::filesystem::create_directories(programFolder);
    std::filesystem::copy_file(built + "ini.bmp", programFolder + "ini.bmp");
    auto form = MakeForm();
    BoxAnswerer out;
    Find<QAction>(*form, "Content1")->trigger();
    EXPECT_NE(out.text().find("The help file " + appData + "/slidora.chm was not found."), std::string::npos)
        << out.text();
    // Before any job, help is looked for in the data folder. After a job has run, it is looked for
    // in the work root.
    form->setPresentationText(presentation);
    EXPECT_EQ(form->runJob(), JobResult::Succeeded);
    Find<QAction>(*form, "Content1")->trigger();
    EXPECT_NE(out.text().find("The help file " + appData + "/quillmark/slidora/slidora.chm was not found."),
              std::string::npos)
        << out.text();

    // A help file that is there goes to the desktop's handler for it.
    WriteFile(appData + "/quillmark/slidora/slidora.chm", "help");
    UrlCatcher catcher;
    // The file-scheme handler is unset right after the trigger, before the catcher on the stack is
    // destroyed.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    Find<QAction>(*form, "Content1")->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.opened.toLocalFile().toStdString(), appData + "/quillmark/slidora/slidora.chm");
}

TEST_F(MainFormTest, HelpOpensTheShippedGuideInTheChosenLanguageUnlessTheUserHasAHelpFile) {
    // The real program folder of this build, which holds the guide.
    ASSERT_TRUE(std::filesystem::exists(programFolder + "help/slidora.html"));
    auto form = MakeForm();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    // Each call switches the language, clears the catcher so a stale URL cannot pass, and then
    // opens help.
    auto opened = [&](const char* languageAction) {
        Find<QAction>(*form, languageAction)->trigger();
        catcher.opened.clear();
        Find<QAction>(*form, "Content1")->trigger();
        return catcher.opened.toLocalFile().toStdString();
    };
    EXPECT_EQ(opened("French1"), programFolder + "help/slidora_fr.html");
    EXPECT_EQ(opened("Spanish1"), programFolder + "help/slidora_sp.html");
    EXPECT_EQ(opened("Germany1"), programFolder + "help/slidora_de.html");
    EXPECT_EQ(opened("English1"), programFolder + "help/slidora.html");
    // "slidora.chm" in the work folder comes first.
    WriteFile(appData + "/slidora.chm", "help");
    // A slidora.chm in the data folder wins over the shipped guide whatever language is chosen.
    EXPECT_EQ(opened("Germany1"), appData + "/slidora.chm");
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    Find<QAction>(*form, "English1")->trigger();
}

TEST_F(MainFormTest, ConvertButtonRunsTheJobAndComesBackEnabled) {
    auto form = MakeForm();
    BoxAnswerer out;
    auto* button = Find<QPushButton>(*form, "Button3");
    bool disabledDuringJob = false;
    // The hook runs during recording, so it sees the button as it is while the job runs.
    onRecord = [&] { disabledDuringJob = !button->isEnabled(); };
    form->setPresentationText(presentation);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(disabledDuringJob);
    // After the job the button is enabled again, ProgressBar2 is back at 0 and Panel1 is visible
    // again.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(Find<QProgressBar>(*form, "ProgressBar2")->value(), 0);
    EXPECT_TRUE(Find<QWidget>(*form, "Panel1")->isVisible());
    // The answerer cancelled the burn question, so the job ended without burning.
    EXPECT_NE(out.text().find("Question: SLIDORA will start to burn DVD. -> Cancel"), std::string::npos);
    EXPECT_EQ(settings.video.TvStandard, "NTSC");
    // The marker line with its long path is wider than the memo and wraps; the marker stays whole.
    ASSERT_GE(form->data().authoringLog.count(), 3u);
    EXPECT_EQ(form->data().authoringLog.lines()[0], "INFO: Scanning ");
}

// "Show the presentation on my screen" is a saved choice that the next job's recording receives.
TEST_F(MainFormTest, OnScreenChoiceIsSavedAndReachesTheRecording) {
    bool recordedOnScreen = false;
    // The hook copies the setting at recording time, showing that the saved choice reached the
    // job.
    onRecord = [&] { recordedOnScreen = settings.ShowOnScreen; };
    {
        auto form = MakeForm();
        auto* box = Find<QCheckBox>(*form, "OnScreenBox");
        EXPECT_FALSE(box->isChecked());
        box->click();
        // Clicking the box saves the choice at once, as "1", without waiting for a job.
        EXPECT_EQ(store->ReadSetting("ShowOnScreen"), "1");
    }
    auto form = MakeForm();
    EXPECT_TRUE(Find<QCheckBox>(*form, "OnScreenBox")->isChecked());
    BoxAnswerer out;
    form->setPresentationText(presentation);
    form->runJob();
    EXPECT_TRUE(recordedOnScreen);
}

TEST_F(MainFormTest, ClosingDuringAJobWaitsForItsEnd) {
    auto form = MakeForm();
    BoxAnswerer out;
    bool stillOpen = false;
    // Closing from inside the recording does not hide the window while the job is still running.
    // The window closes once the job ends, and the job still authors its tree.
    onRecord = [&] {
        form->close();
        stillOpen = form->isVisible();
    };
    form->setPresentationText(presentation);
    form->Button3Click();
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(std::filesystem::exists(appData + "/quillmark/slidora/dvd/VIDEO_TS/VIDEO_TS.IFO"));
}

// A stage's message shown while its own modal window is up (the full-screen recording window) must sit
// over that window, not over the main window it covers.
TEST_F(MainFormTest, MessageBoxStaysOverTheStagesModalWindow) {
    auto form = MakeForm();
    for (const bool stageWindowUp : {true, false}) {
        SCOPED_TRACE(stageWindowUp ? "stage window" : "main window alone");
        QDialog stageWindow(form.get());
        QWidget* boxParent = nullptr;
        QString boxText;
        // The closer polls every 20 ms and gives up after 250 polls without a box, so a missing
        // box fails the checks instead of hanging.
        int polls = 0;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr) {
                boxParent = box->parentWidget();
                boxText = box->text();
                box->done(QMessageBox::Ok);
            } else if (++polls < 250) {
                return;
            }
            closer.stop();
        });
        // showMessage blocks until the closer dismisses the box. accept then ends the stage
        // dialog's exec loop.
        auto show = [&] {
            closer.start(20);
            form->showMessage("Cannot open the presentation");
            stageWindow.accept();
        };
        if (stageWindowUp) {
            // The zero-delay single shot runs show inside the stage dialog's own event loop, while
            // that dialog is the active modal window.
            QTimer::singleShot(0, &stageWindow, show);
            stageWindow.exec();
        } else {
            show();
        }
        EXPECT_EQ(boxText, "Cannot open the presentation");
        EXPECT_EQ(boxParent, stageWindowUp ? static_cast<QWidget*>(&stageWindow) : form.get());
    }
}

TEST(BatchArguments, ParsesTheBatchCallAndRefusesTheRest) {
    // An empty argument list gives no options rather than an error, unlike the refused lists
    // below.
    EXPECT_FALSE(ParseBatchArguments({}).has_value());
    auto options = ParseBatchArguments(
        {"--convert", "talk.pptx", "--mode", "pal", "--on-screen", "--aspect", "16:9", "--iso", "x.iso"});
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->presentation, "talk.pptx");
    // Lower-case "pal" is normalised to "PAL", but unknown modes such as SECAM are refused.
    EXPECT_EQ(options->mode, "PAL");
    EXPECT_EQ(options->aspect, "16:9");
    EXPECT_EQ(options->isoFile, "x.iso");
    EXPECT_TRUE(options->onScreen);
    auto defaults = ParseBatchArguments({"--convert", "a.ppt"});
    EXPECT_EQ(defaults->mode, "NTSC");
    EXPECT_EQ(defaults->aspect, "4:3");
    EXPECT_TRUE(defaults->isoFile.empty());
    EXPECT_FALSE(defaults->overwrite);
    EXPECT_TRUE(defaults->workDir.empty());
    auto side =
        ParseBatchArguments({"--work-dir", "/w", "--overwrite", "--convert", "a.ppt", "--iso", "x.iso"});
    EXPECT_TRUE(side->overwrite);
    EXPECT_EQ(side->workDir, "/w");
    EXPECT_EQ(defaults->disc, "dvd5");
    EXPECT_EQ(ParseBatchArguments({"--convert", "a.ppt", "--disc", "dvd9"})->disc, "dvd9");
    EXPECT_FALSE(defaults->onScreen);
    // The sound option stays unset unless it is given, and only the words show, microphone and
    // none are accepted.
    EXPECT_FALSE(defaults->sound.has_value());  // the saved setting holds
    for (const auto& [word, choice] :
         {std::pair{"show", SoundChoice::Show}, std::pair{"microphone", SoundChoice::Microphone},
          std::pair{"none", SoundChoice::None}}) {
        EXPECT_EQ(ParseBatchArguments({"--convert", "a.ppt", "--sound", word})->sound, choice) << word;
    }

    // These are refused: options without --convert, options missing their value, unknown values,
    // "DVD9" in capitals, an unknown flag, and --overwrite without --iso.
    const std::vector<std::vector<std::string>> refused = {
        {"talk.ppt"},
        {"--convert"},
        {"--convert", ""},
        {"--mode", "PAL"},
        {"--convert", "a", "--mode", "SECAM"},
        {"--convert", "a", "--aspect", "4/3"},
        {"--convert", "a", "--iso"},
        {"--convert", "a", "--disc", "dvd10"},
        {"--convert", "a", "--disc", "DVD9"},
        {"--convert", "a", "--verbose"},
        {"--convert", "a", "--overwrite"},
        {"--convert", "a", "--work-dir"},
        {"--on-screen"},
        {"--convert", "a", "--sound", "loud"},
        {"--convert", "a", "--sound"},
    };
    for (const auto& args : refused) {
        EXPECT_THROW(ParseBatchArguments(args), std::invalid_argument) << ::testing::PrintToString(args);
    }
}

TEST(CommandLineTest, ChoosesWhatTheProgramDoes) {
    using Action = CommandLine::Action;
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::string presentation;
    } cases[] = {
        {{}, Action::Window, ""},
        {{"/home/me/talk.pptx"}, Action::Window, "/home/me/talk.pptx"},
        {{"talk with spaces.odp"}, Action::Window, "talk with spaces.odp"},
        {{"--help"}, Action::Help, ""},
        {{"-h"}, Action::Help, ""},
        // Help and version answer even beside arguments that would be refused.
        {{"--convert", "a.ppt", "--mode", "SECAM", "--help"}, Action::Help, ""},
        {{"--bogus", "--version"}, Action::Version, ""},
        {{"--convert", "a.ppt"}, Action::Batch, ""},
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action) << ::testing::PrintToString(c.args);
        EXPECT_EQ(line.presentation, c.presentation) << ::testing::PrintToString(c.args);
        // Batch options exist only when the action is Batch. Help and version win over any other
        // argument, even refused ones.
        EXPECT_EQ(line.batch.has_value(), c.action == Action::Batch) << ::testing::PrintToString(c.args);
    }
    // Two files, or an option for a file, are no "open with" call.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"a.ppt", "b.ppt"}, {"-x"}, {"--mode", "PAL"}}) {
        // An open-with call takes exactly one plain file name. Two names, or an option without
        // --convert, are refused.
        EXPECT_THROW(ParseCommandLine(args), std::invalid_argument) << ::testing::PrintToString(args);
    }
}

TEST(CommandLineTest, DemoConvertsTheExampleBesideTheProgram) {
    struct Case {
        std::vector<std::string> args;
        std::string mode, iso;
    } cases[] = {
        {{"--demo"}, "NTSC", "slidora-demo.iso"},
        {{"--mode", "pal", "--demo", "--iso", "mine.iso"}, "PAL", "mine.iso"},
    };
    for (const auto& c : cases) {
        // --demo takes examples/demo.pptx from the given program folder and defaults the image to
        // slidora-demo.iso. It refuses a --convert of its own, an --iso without a value and an
        // unknown aspect.
        const CommandLine line = ParseCommandLine(c.args, "/opt/slidora/");
        ASSERT_EQ(line.action, CommandLine::Action::Batch) << ::testing::PrintToString(c.args);
        EXPECT_EQ(line.batch->presentation, "/opt/slidora/examples/demo.pptx");
        EXPECT_EQ(line.batch->mode, c.mode);
        EXPECT_EQ(line.batch->isoFile, c.iso);
        EXPECT_TRUE(line.demo);
    }
    EXPECT_FALSE(ParseCommandLine({"--convert", "a.ppt"}).demo);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--demo", "--convert", "talk.pptx"}, {"--demo", "--iso"}, {"--demo", "--aspect", "5:4"}}) {
        EXPECT_THROW(ParseCommandLine(args, "/opt/slidora/"), std::invalid_argument)
            << ::testing::PrintToString(args);
    }
}

TEST(CommandLineTest, ADisplayIsAnyOfThePlatformsTheToolkitReaches) {
    struct Case {
        std::map<std::string, std::string> env;
        bool available;
    } cases[] = {
        {{}, false},
        {{{"DISPLAY", ""}}, false},
        {{{"DISPLAY", ":0"}}, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
    };
    for (const auto& c : cases) {
        // The lookup stands in for getenv: a null pointer means unset. An empty DISPLAY counts as
        // no display, while any set DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM counts as one.
        EXPECT_EQ(DisplayAvailable([&](const char* name) -> const char* {
                      auto it = c.env.find(name);
                      return it == c.env.end() ? nullptr : it->second.c_str();
                  }),
                  c.available)
            << ::testing::PrintToString(c.env);
    }
}

}  // namespace
}  // namespace slidora

#include "main_form_test.moc"
