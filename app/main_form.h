/*
 * Declares the main window of a convert job, which doubles as the job's JobWindow. The job reads
 * the form's fields (presentation, output root, mode, aspect) through the JobWindow overrides and
 * drives the preview, the progress bars, the panels, the message boxes and the busy cursor through
 * them. The window holds references to the settings, the settings store and the translations it is
 * built with, and it keeps its own copies of the stages and the environment. runJob() runs the job
 * itself, and jobRunning() reports the flag the window keeps for it.
 */
#pragma once

#include <string>

#include <QMainWindow>

#include "convert_job.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QWidget;

namespace slidora {

class SettingsStore;
class Translations;

// The main window. Thin: the job lives in ConvertJob, the rules in plain functions; the window shows
// them and keeps the job's hidden data. Component names follow the form's (Edit4, Button3, ...).
class TmainForm : public QMainWindow, public JobWindow {
    Q_OBJECT

  public:
    // The settings, the store and the translations are kept as references, so the caller must keep
    // each of them alive for as long as the window exists. The stages and the environment are
    // taken by value.
    TmainForm(JobSettings& settings, SettingsStore& store, Translations& translations, JobStages stages,
              JobEnvironment environment, QWidget* parent = nullptr);
    ~TmainForm() override;

    // The presentation field, filled from the command line ("open with").
    void setPresentationText(const std::string& text);

    // Runs the Convert job; its errors reach the caller (the button shows them in a message box).
    JobResult runJob();
    // These accessors return references into the window's own members, so the references are valid
    // only while the window lives.
    const JobEnvironment& environment() const { return environment_; }
    bool jobRunning() const { return jobRunning_; }

    // The non-const overload lets callers change the job data that the window carries from one run
    // to the next.
    JobData& data() { return data_; }
    const JobData& data() const { return data_; }
    const JobSettings& settings() const { return settings_; }

    // JobWindow
    std::string presentationText() const override;
    std::string outputRootText() const override;
    void setOutputRootText(const std::string& text) override;
    std::string modeText() const override;
    std::string aspectText() const override;
    void setConvertEnabled(bool enabled) override;
    void showPreviewPanel() override;
    void showMainWindow() override;
    void showMessage(const std::string& text) override;
    bool confirmBurn(const std::string& text) override;
    void showPreview(const QImage& frame) override;
    void setSegmentPercent(int percent) override;
    void setTotalProgress(int step, int max) override;
    void showAuthoringPanel() override;
    void setBusyCursor(bool busy) override;
    void processEvents() override;
    void reportStatus(const std::string&) override {}  // silent in the window
    void showNote(const std::string& text) override;

  public slots:
    void Button2Click();
    void Button3Click();
    void English1Click();
    void French1Click();
    void Spanish1Click();
    void Germany1Click();
    void Content1Click();
    void About1Click();
    void Exit1Click();
    void OnScreenBoxClick(bool checked);

  protected:
    // Override for widget events, such as the language change that selecting a translation posts;
    // retranslate() is the private step that re-applies the texts.
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void FormCreate();
    void buildControls();
    void buildMenus();
    void retranslate();
    void selectLanguage(const std::string& code);
    void selectSound(SoundChoice choice);
    void showError(const std::string& text);
    void setSoundChoice(SoundChoice choice);

    // These three are referenced, not owned: the window never creates or deletes them.
    JobSettings& settings_;
    SettingsStore& store_;
    Translations& translations_;
    JobStages stages_;
    JobEnvironment environment_;
    JobData data_;
    // Kept as found at start-up; it is not looked up again for later jobs.
    std::string dataFolder_;  // the user's application-data folder, as found at start-up
    // The job and close state that the window's own methods read and set; jobRunning() exposes
    // only the first flag.
    bool jobRunning_ = false;
    bool closeAfterJob_ = false;
    bool busy_ = false;

    // Each widget pointer starts null, so any code that touches a widget must run after the
    // controls have been built.
    QLabel* Label1 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* Label6 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label5 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    QPushButton* Button3 = nullptr;
    QCheckBox* OnScreenBox = nullptr;

    // The menus and actions also start null. The language actions pair with the English1Click to
    // Germany1Click slots, and Exit1, Content1 and About1 pair with their own Click slots.
    QMenu* File1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Language1 = nullptr;
    QAction* English1 = nullptr;
    QAction* French1 = nullptr;
    QAction* Spanish1 = nullptr;
    QAction* Germany1 = nullptr;
    QMenu* Sound1 = nullptr;
    QAction* ShowSound1 = nullptr;
    QAction* Microphone1 = nullptr;
    QAction* NoSound1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* Content1 = nullptr;
    QAction* About1 = nullptr;
};

}  // namespace slidora
