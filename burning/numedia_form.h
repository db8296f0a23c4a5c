#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QTimer>

#include "burn_engine.h"
#include "burn_events.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace slidora {

// The burner dialog "Video DVD Burner": builds the data image of SourceFolder's AUDIO_TS and VIDEO_TS,
// lets the user pick a writer and options, and follows the engine's events (polled on the GUI thread)
// until the write ends. The engine must outlive the dialog.
class Tnumediaform : public QDialog, public BurnEventHandler {
    Q_OBJECT
  public:
    explicit Tnumediaform(BurnEngine& engine, QWidget* parent = nullptr);
    ~Tnumediaform() override;

    std::string SourceFolder;  // set by the opener before the dialog is shown

    // Where messages go; a message box by default.
    void setMessageSink(std::function<void(const QString&)> sink) { message_ = std::move(sink); }
    // Asks for the image file's name when the image writer is chosen; empty means the user declined.
    void setImageFileChooser(std::function<QString()> chooser) { chooseFile_ = std::move(chooser); }
    // How long the dialog waits before reading the first device's speeds (one second by default).
    void setSettleTime(int ms) { settleMs_ = ms; }

    // User actions.
    void FormShow();
    void cboDevicesChange();
    void Button1Click();
    void Button2Click();

    // The controls.
    QComboBox* cboDevices;
    QComboBox* cboWriteSpeed;
    QLineEdit* txtVolIdentifier;
    QCheckBox* chkCacheImage;
    QCheckBox* chkFinalizeDisc;
    QCheckBox* chkTestWrite;
    QCheckBox* chkUseBufferProtect;
    QCheckBox* chkUseMode2XA;
    QCheckBox* chkusefiledates;
    QCheckBox* chkAutoVerify;
    QCheckBox* chkDiscAtOnce;
    QProgressBar* prgTotalProgress;
    QStatusBar* sbrStatus;
    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* strVolumeID;
    QComboBox* cboVolumeType;

    QString panelText(int panel) const;  // 0..2

    // Engine events.
    void OnWriteStatus(int status, int nImageProgress) override;
    void OnTrackFileStatus(int nTrackNumber, long lFileIndex, const std::string& sFileName) override;
    void OnTrackFileWarning(const FileError& warning) override;
    void OnWriteError(const WriteError& error) override;
    void OnFileVerifyStart(long lFileCount) override;
    void OnFileVerify(int fvStatus, const DataItem& item, long lFileIndex, long lFileCount) override;
    void OnFileVerifyComplete(long lMatchedFiles, long lFileCount) override;
    void OnItemAdded(const DataItem& item) override;
    void OnItemReplaceFile(const DataItem& item) override;
    void OnLayoutReset() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    bool listDevices();
    void selectDevice();
    void listWriteSpeeds();
    void setBufferProtectBox();
    void refreshStatusBar();
    void setIdle(bool idle);
    void setPanel(int panel, const QString& text);
    void showMessage(const QString& text);
    void pollEngine();
    // Runs one user action; an error ends it with its message and leaves the state as it was.
    void guarded(const std::function<void()>& action);

    BurnEngine& engine_;
    bool initialized_ = false;
    BurnDevice* device_ = nullptr;  // the selected device
    std::vector<int> entryIndex_;   // engine index of each cboDevices entry
    QLabel* panels_[3];
    QTimer pollTimer_;
    bool polling_ = false;  // a message box inside an event handler must not poll again
    int settleMs_ = 1000;
    std::function<void(const QString&)> message_;
    std::function<QString()> chooseFile_;
};

}  // namespace slidora
