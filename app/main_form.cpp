/*
 * Builds the fixed-size main window from absolutely positioned widgets, wires the menus and
 * buttons to their handlers, and serves as the JobWindow that the Convert job draws on. The
 * constructor builds the controls, then the menus, then fixes the size and centres the window, and
 * only then calls FormCreate, so every widget exists before saved settings and translations touch
 * it. Button3Click runs a ConvertJob inside the click handler on the GUI thread. The jobRunning_
 * and closeAfterJob_ flags defer any close that is requested while the job pumps events. Language,
 * sound and on-screen choices are written to the settings store at once, and storage errors become
 * error boxes.
 */
#include "main_form.h"

#include <filesystem>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QUrl>

#include "help_file.h"
#include "saved_settings.h"
#include "settings_store.h"
#include "translations.h"

namespace slidora {
namespace {

// This string is the window title and the title of every message box, and About puts it before the
// version.
const QString kTitle = QStringLiteral("Slidora For PowerPoint");

// Client area size in pixels; the window adds the menu bar above it.
constexpr int kClientWidth = 482;
constexpr int kClientHeight = 478;

// Sets the object name and returns the same widget, so creating, naming and assigning a widget fit
// into one expression.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Converts the std::string to a QString, reading it as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// Order matters here: controls and menus must exist before FormCreate sets their texts and states,
// and sizing comes before centring.
TmainForm::TmainForm(JobSettings& settings, SettingsStore& store, Translations& translations,
                     JobStages stages, JobEnvironment environment, QWidget* parent)
    : QMainWindow(parent),
      settings_(settings),
      store_(store),
      translations_(translations),
      stages_(std::move(stages)),
      environment_(std::move(environment)) {
    setObjectName(QStringLiteral("mainForm"));
    setWindowTitle(kTitle);
    // A fixed dialog-like window: title, system menu and minimise only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    buildControls();
    buildMenus();
    // The client area is fixed; the window takes it plus the menu bar and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Computes the fixed size from the 482x478 client plus the menu bar before centring, because
    // move() uses rect().
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the window on the primary screen's available area; with no screen, the window
        // stays where the system places it.
        move(screen->availableGeometry().center() - rect().center());
    }
    FormCreate();
}

// If the window is destroyed while the wait cursor is up, this pops the override so the cursor
// does not outlive the window.
TmainForm::~TmainForm() {
    if (busy_) {
        QApplication::restoreOverrideCursor();
    }
}

// Every widget sits at a fixed pixel position in the 482x478 client, and no layout manager moves
// them.
void TmainForm::buildControls() {
    auto* client = Named(new QWidget(this), "client");
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    Label1 = Named(new QLabel(client), "Label1");
    Label1->setGeometry(16, 12, 300, 16);
    Edit4 = Named(new QLineEdit(client), "Edit4");
    Edit4->setGeometry(16, 30, 420, 22);
    Button2 = Named(new QPushButton(QStringLiteral(".."), client), "Button2");
    Button2->setGeometry(442, 29, 24, 24);

    Label2 = Named(new QLabel(client), "Label2");
    Label2->setGeometry(16, 60, 300, 16);
    Edit3 = Named(new QLineEdit(client), "Edit3");
    Edit3->setGeometry(16, 78, 450, 22);

    Label3 = Named(new QLabel(client), "Label3");
    Label3->setGeometry(16, 108, 140, 16);
    ComboBox1 = Named(new QComboBox(client), "ComboBox1");
    ComboBox1->setGeometry(16, 126, 140, 24);
    // The box is editable, so modeText may return typed text, and ApplyModeAndAspect turns
    // anything other than exactly "NTSC" into PAL.
    ComboBox1->setEditable(true);
    ComboBox1->addItems({QStringLiteral("NTSC"), QStringLiteral("PAL")});
    ComboBox1->setCurrentText(QStringLiteral("NTSC"));
    Label4 = Named(new QLabel(client), "Label4");
    Label4->setGeometry(176, 108, 140, 16);
    ComboBox2 = Named(new QComboBox(client), "ComboBox2");
    ComboBox2->setGeometry(176, 126, 140, 24);
    ComboBox2->setEditable(true);
    ComboBox2->addItems({QStringLiteral("4:3"), QStringLiteral("16:9")});
    ComboBox2->setCurrentText(QStringLiteral("4:3"));

    GroupBox1 = Named(new QGroupBox(client), "GroupBox1");
    GroupBox1->setGeometry(16, 158, 450, 236);
    // Panel1 (the preview) and Panel2 (the authoring label) share one rectangle; showPreviewPanel
    // and showAuthoringPanel keep only one of them visible.
    Panel1 = Named(new QWidget(GroupBox1), "Panel1");
    Panel1->setGeometry(84, 24, 281, 201);
    Image1 = Named(new QLabel(Panel1), "Image1");
    Image1->setGeometry(0, 0, 281, 201);
    Image1->setAlignment(Qt::AlignCenter);
    Panel2 = Named(new QWidget(GroupBox1), "Panel2");
    Panel2->setGeometry(84, 24, 281, 201);
    Label6 = Named(new QLabel(Panel2), "Label6");
    Label6->setGeometry(0, 0, 281, 201);
    Label6->setAlignment(Qt::AlignCenter);
    Panel2->hide();

    ProgressBar1 = Named(new QProgressBar(client), "ProgressBar1");
    ProgressBar1->setGeometry(16, 400, 450, 14);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Label5 = Named(new QLabel(client), "Label5");
    Label5->setGeometry(16, 418, 200, 16);
    ProgressBar2 = Named(new QProgressBar(client), "ProgressBar2");
    ProgressBar2->setGeometry(16, 436, 340, 12);
    // The range is 0..1 rather than 0..0, so the bar does not start out as a busy indicator.
    ProgressBar2->setRange(0, 1);
    ProgressBar2->setValue(0);
    ProgressBar2->setTextVisible(false);
    Button3 = Named(new QPushButton(client), "Button3");
    Button3->setGeometry(376, 418, 90, 30);
    OnScreenBox = Named(new QCheckBox(client), "OnScreenBox");
    OnScreenBox->setGeometry(16, 454, 450, 20);

    connect(Button2, &QPushButton::clicked, this, &TmainForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TmainForm::Button3Click);
    // toggled also fires on programmatic changes, so FormCreate blocks signals while it restores
    // the saved state.
    connect(OnScreenBox, &QCheckBox::toggled, this, &TmainForm::OnScreenBoxClick);
}

// Menu texts start empty and retranslate fills them, so all visible text is set in one place.
void TmainForm::buildMenus() {
    File1 = Named(menuBar()->addMenu(QString()), "File1");
    Exit1 = Named(File1->addAction(QString()), "Exit1");
    Language1 = Named(menuBar()->addMenu(QString()), "Language1");
    English1 = Named(Language1->addAction(QString()), "English1");
    French1 = Named(Language1->addAction(QString()), "French1");
    Spanish1 = Named(Language1->addAction(QString()), "Spanish1");
    Germany1 = Named(Language1->addAction(QString()), "Germany1");
    Sound1 = Named(menuBar()->addMenu(QString()), "Sound1");
    // The group makes the three sound items mutually exclusive, so checking one through
    // setSoundChoice unchecks the others.
    auto* sounds = new QActionGroup(Sound1);
    for (QAction** item : {&ShowSound1, &Microphone1, &NoSound1}) {
        *item = Sound1->addAction(QString());
        (*item)->setCheckable(true);
        sounds->addAction(*item);
    }
    // The names are set after the loop, because the loop assigns the members through pointers.
    Named(ShowSound1, "ShowSound1");
    Named(Microphone1, "Microphone1");
    Named(NoSound1, "NoSound1");
    Help1 = Named(menuBar()->addMenu(QString()), "Help1");
    Content1 = Named(Help1->addAction(QString()), "Content1");
    Help1->addSeparator();
    About1 = Named(Help1->addAction(QString()), "About1");

    connect(Exit1, &QAction::triggered, this, &TmainForm::Exit1Click);
    connect(English1, &QAction::triggered, this, &TmainForm::English1Click);
    connect(French1, &QAction::triggered, this, &TmainForm::French1Click);
    connect(Spanish1, &QAction::triggered, this, &TmainForm::Spanish1Click);
    connect(Germany1, &QAction::triggered, this, &TmainForm::Germany1Click);
    connect(ShowSound1, &QAction::triggered, this, [this] { selectSound(SoundChoice::Show); });
    connect(Microphone1, &QAction::triggered, this, [this] { selectSound(SoundChoice::Microphone); });
    connect(NoSound1, &QAction::triggered, this, [this] { selectSound(SoundChoice::None); });
    connect(Content1, &QAction::triggered, this, &TmainForm::Content1Click);
    connect(About1, &QAction::triggered, this, &TmainForm::About1Click);
}

void TmainForm::FormCreate() {
    if (environment_.showTaskbar) {
        environment_.showTaskbar(true);  // a recording that was cut short may have left it hidden
    }
    // Loads the saved settings into settings_ before any widget is set from them.
    ReadSavedSettings(store_, settings_);
    {
        // Blocking toggled keeps this restore from writing the same value straight back to the
        // store.
        const QSignalBlocker quiet(OnScreenBox);
        OnScreenBox->setChecked(settings_.ShowOnScreen);
    }
    // On Wayland the box is disabled, and runJob then treats it as unchecked whatever its saved
    // state.
    OnScreenBox->setEnabled(!OnWayland());
    // A catalogue that fails to load gives no message here, unlike selectLanguage; retranslate
    // follows either way.
    translations_.select(settings_.LanguageCode);
    retranslate();
    setSoundChoice(settings_.Sound);
    try {
        // If this throws, dataFolder_ and Edit3 stay empty, and Content1Click then looks for the
        // help with an empty work folder.
        dataFolder_ = environment_.appDataFolder();
        Edit3->setText(Q(WorkTree::Under(dataFolder_).root));
    } catch (const std::exception& error) {
        showError(error.what());
    }
}

// Sets every visible text through Tr; it runs at start, after a language choice, and on each
// LanguageChange event.
void TmainForm::retranslate() {
    File1->setTitle(Tr("File"));
    Exit1->setText(Tr("Exit"));
    Language1->setTitle(Tr("Language"));
    English1->setText(Tr("English"));
    French1->setText(Tr("French"));
    Spanish1->setText(Tr("Spanish"));
    Germany1->setText(Tr("German"));
    Sound1->setTitle(Tr("Sound"));
    ShowSound1->setText(Tr("The presentation's own sound"));
    Microphone1->setText(Tr("Microphone (live narration)"));
    NoSound1->setText(Tr("No sound"));
    Help1->setTitle(Tr("Help"));
    Content1->setText(Tr("Content"));
    About1->setText(Tr("About"));
    Label1->setText(Tr("PowerPoint File:"));
    Label2->setText(Tr("DVD Files Output Root:"));
    Label3->setText(Tr("Mode:"));
    Label4->setText(Tr("Aspect Ratio:"));
    GroupBox1->setTitle(Tr(" Preview "));
    Label5->setText(Tr("Total Progress"));
    Label6->setText(Tr("Authoring the DVD"));
    Button3->setText(Tr("Convert"));
    OnScreenBox->setText(Tr("Show the presentation on my screen while recording"));
    OnScreenBox->setToolTip(
        OnWayland() ? Tr("Not possible on Wayland: the presentation is recorded off screen.") : QString());
}

void TmainForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QMainWindow::changeEvent(event);
}

void TmainForm::closeEvent(QCloseEvent* event) {
    // The job runs inside this window's click handler: closing now would pull the window from under it.
    if (jobRunning_) {
        // Button3Click sees this flag once the job returns and closes the window then.
        closeAfterJob_ = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// The code is kept in the settings even when its catalogue fails, so the choice is still saved and
// takes effect on the next start.
void TmainForm::selectLanguage(const std::string& code) {
    settings_.LanguageCode = code;
    if (!translations_.select(code)) {
        showError("The catalogue of the language \"" + code + "\" could not be loaded.");
    }
    retranslate();
    try {
        // The setting is saved after the interface has changed, so a storage error leaves the new
        // language in effect for this session only.
        store_.WriteSetting("Language", code);
    } catch (const std::exception& error) {
        showError(Tr("The language setting could not be saved: %1").arg(Q(error.what())).toStdString());
    }
}

// Any value other than Microphone or None checks ShowSound1; nothing is saved here, so FormCreate
// can restore the choice without writing it back.
void TmainForm::setSoundChoice(SoundChoice choice) {
    settings_.Sound = choice;
    QAction* item = choice == SoundChoice::Microphone ? Microphone1
                    : choice == SoundChoice::None     ? NoSound1
                                                      : ShowSound1;
    item->setChecked(true);
}

// This is the menu path: it applies the choice first, then saves it.
void TmainForm::selectSound(SoundChoice choice) {
    setSoundChoice(choice);
    try {
        store_.WriteSetting("Sound", SoundChoiceWord(choice));
    } catch (const std::exception& error) {
        showError(Tr("The sound setting could not be saved: %1").arg(Q(error.what())).toStdString());
    }
}

void TmainForm::English1Click() {
    selectLanguage("");
}
void TmainForm::French1Click() {
    selectLanguage("fr");
}
void TmainForm::Spanish1Click() {
    selectLanguage("sp");
}
void TmainForm::Germany1Click() {
    selectLanguage("de");
}

void TmainForm::Content1Click() {
    // Before the first job the user's help lies in the data folder itself, afterwards in the work root.
    const std::string folder = data_.workTree ? data_.workTree->root : dataFolder_;
    // An empty folder gives an empty workDir rather than "/", so the chm candidate becomes the
    // relative path "slidora.chm".
    const std::string workDir = folder.empty() ? "" : folder + "/";
    const std::string helpFile =
        FindHelpFile(workDir, environment_.programFolder(), translations_.effectiveCode());
    if (helpFile.empty()) {
        const std::string chm = workDir + "slidora.chm";
        // The message names only the chm path, even though the shipped guides were missing too.
        showMessage(Tr("The help file %1 was not found.").arg(Q(chm)).toStdString());
        return;
    }
    // The file is handed to the desktop's handler for its type; openUrl returns false when no
    // handler takes it.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Q(helpFile)))) {
        showMessage(Tr("No program could open the help file %1.").arg(Q(helpFile)).toStdString());
    }
}

void TmainForm::About1Click() {
    QMessageBox::about(this, Tr("About"),
                       kTitle + QStringLiteral(" ") + QStringLiteral(SLIDORA_VERSION) +
                           QStringLiteral("\n\n") + Tr("Turns a presentation into a video DVD."));
}

void TmainForm::Exit1Click() {
    close();
}

void TmainForm::Button2Click() {
    // The dialog starts from whatever Edit4 holds; cancelling returns an empty string and leaves
    // Edit4 unchanged.
    const QString file = QFileDialog::getOpenFileName(this, QString(), Edit4->text(),
                                                      QStringLiteral("ppt (*.ppt *.pptx *.odp)"));
    if (!file.isEmpty()) {
        Edit4->setText(file);
    }
}

void TmainForm::Button3Click() {
    try {
        runJob();
    } catch (const std::exception& error) {
        showError(error.what());
    } catch (...) {
        // An exception must not leave a slot: Qt would end the program.
        showError("The job ended with an unknown error.");
    }
    // This check comes after the catch blocks, so a close requested during a failed job still
    // happens.
    if (closeAfterJob_) {
        closeAfterJob_ = false;
        close();
    }
}

// The choice is saved at once; runJob reads the box itself when the job starts.
void TmainForm::OnScreenBoxClick(bool checked) {
    try {
        store_.WriteSetting("ShowOnScreen", checked ? "1" : "0");
    } catch (const std::exception& error) {
        showError(error.what());
    }
}

JobResult TmainForm::runJob() {
    // Running sets jobRunning_ for the length of the job, and its destructor clears it even when
    // run throws, so closeEvent stops deferring.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(jobRunning_);
    // A disabled box, as on Wayland, counts as off even when it is checked.
    settings_.ShowOnScreen = OnScreenBox->isChecked() && OnScreenBox->isEnabled();
    // The job receives copies of the window's stages and environment, and shares settings_ and
    // data_ by reference.
    ConvertJob job(settings_, data_, *this, stages_, environment_);
    return job.run();
}

void TmainForm::setPresentationText(const std::string& text) {
    Edit4->setText(Q(text));
}

std::string TmainForm::presentationText() const {
    return Edit4->text().toStdString();
}
std::string TmainForm::outputRootText() const {
    return Edit3->text().toStdString();
}
void TmainForm::setOutputRootText(const std::string& text) {
    Edit3->setText(Q(text));
}
std::string TmainForm::modeText() const {
    return ComboBox1->currentText().toStdString();
}
std::string TmainForm::aspectText() const {
    return ComboBox2->currentText().toStdString();
}
void TmainForm::setConvertEnabled(bool enabled) {
    Button3->setEnabled(enabled);
}

void TmainForm::showPreviewPanel() {
    Panel2->hide();
    Panel1->show();
}

void TmainForm::showAuthoringPanel() {
    Panel1->hide();
    Panel2->show();
}

void TmainForm::showMainWindow() {
    show();
    raise();
}

void TmainForm::showMessage(const std::string& text) {
    // A stage's modal window (the full-screen recording window) would cover a box over the main window.
    QWidget* modal = QApplication::activeModalWidget();
    // The box is parented to the active modal window when there is one, so it stacks above that
    // window instead of beneath it.
    QMessageBox box(QMessageBox::NoIcon, kTitle, Q(text), QMessageBox::Ok, modal != nullptr ? modal : this);
    box.exec();
}

void TmainForm::showError(const std::string& text) {
    // Unlike showMessage, error boxes are always parented to the main window.
    QMessageBox box(QMessageBox::Critical, kTitle, Q(text), QMessageBox::Ok, this);
    box.exec();
}

bool TmainForm::confirmBurn(const std::string& text) {
    QMessageBox box(QMessageBox::Question, kTitle, Q(text), QMessageBox::Ok | QMessageBox::Cancel, this);
    // Only OK confirms; Cancel or closing the box returns false.
    return box.exec() == QMessageBox::Ok;
}

void TmainForm::showPreview(const QImage& frame) {
    // The frame is shown at its own size; the 281x201 label centres it without scaling.
    Image1->setPixmap(QPixmap::fromImage(frame));
}

void TmainForm::setSegmentPercent(int percent) {
    // Out-of-range values are clamped; for example, 130 shows 100 and -5 shows 0.
    ProgressBar1->setValue(std::clamp(percent, 0, 100));
}

void TmainForm::setTotalProgress(int step, int max) {
    // A zero range would turn the bar into a busy indicator.
    ProgressBar2->setRange(0, std::max(max, 1));
    // For example, step 12 with max 0 gives a range of 0..1 and a value of 1.
    ProgressBar2->setValue(std::clamp(step, 0, std::max(max, 1)));
}

void TmainForm::setBusyCursor(bool busy) {
    // Ignoring repeated calls keeps at most one override cursor pushed, so a single restore here
    // or in the destructor undoes it.
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void TmainForm::processEvents() {
    // Runs pending events once, including clicks and close requests, which is why closeEvent
    // defers a close while a job is running.
    QCoreApplication::processEvents();
}

void TmainForm::showNote(const std::string& text) {
    // Stays until the next job's note: the user may look only once the DVD is made.
    statusBar()->showMessage(Q(text));
}

}  // namespace slidora
