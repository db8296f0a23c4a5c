/*
 * A Qt dialog that drives a burn. When shown, it lists compatible writers and fills the engine's
 * data image with the AUDIO_TS and VIDEO_TS folders of SourceFolder. The Burn button copies the
 * options into the DiscImage and starts the write; Cancel requests an abort. A 50 ms timer polls
 * the image's events, which arrive through the On... handlers to update the three status bar
 * panels and the progress bar. Cancel's enabled state serves as the write-running flag, so closing
 * and Escape are refused while it is enabled.
 */
#include "numedia_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <cmath>

#include "burn_messages.h"
#include "image_file_device.h"

namespace slidora {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w = 80) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 20);
    return l;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& text, int x, int y, bool checked = false) {
    auto* c = new QCheckBox(text, parent);
    c->setGeometry(x, y, 220, 20);
    c->setChecked(checked);
    return c;
}

}  // namespace

Tnumediaform::Tnumediaform(BurnEngine& engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setWindowTitle("Video DVD Burner");
    setFixedSize(476, 312);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    MakeLabel(this, "Device:", 8, 12);
    cboDevices = new QComboBox(this);
    cboDevices->setGeometry(96, 10, 370, 22);
    MakeLabel(this, "Write Speed:", 8, 40);
    cboWriteSpeed = new QComboBox(this);
    cboWriteSpeed->setGeometry(96, 38, 100, 22);
    MakeLabel(this, "Volume ID:", 8, 68);
    txtVolIdentifier = new QLineEdit("New Disc", this);
    txtVolIdentifier->setGeometry(96, 66, 180, 22);
    txtVolIdentifier->setMaxLength(32);  // the ISO 9660 limit
    MakeLabel(this, "The volume ID of DVD", 286, 68, 180);

    chkCacheImage = MakeCheck(this, "Cache Image", 8, 98);
    chkFinalizeDisc = MakeCheck(this, "Finalize Disc", 8, 120);
    chkTestWrite = MakeCheck(this, "Test Write", 8, 142);
    chkUseBufferProtect = MakeCheck(this, "Use Buffer Protection", 8, 164);
    chkUseMode2XA = MakeCheck(this, "Mode2XA (CD Only)", 240, 98);
    chkusefiledates = MakeCheck(this, "Use File Dates", 240, 120, true);
    chkAutoVerify = MakeCheck(this, "Auto-Verify Data", 240, 142);
    chkDiscAtOnce = MakeCheck(this, "Disc-At-Once", 240, 164);

    MakeLabel(this, "Progress:", 8, 196);
    prgTotalProgress = new QProgressBar(this);
    prgTotalProgress->setGeometry(96, 196, 370, 18);
    prgTotalProgress->setRange(0, 100);
    prgTotalProgress->setValue(0);

    Button1 = new QPushButton("&Burn", this);
    Button1->setGeometry(292, 228, 84, 26);
    Button2 = new QPushButton("&Cancel", this);
    Button2->setGeometry(382, 228, 84, 26);
    Button2->setEnabled(false);
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);

    sbrStatus = new QStatusBar(this);
    sbrStatus->setGeometry(0, 290, 476, 22);
    sbrStatus->setSizeGripEnabled(false);
    const int widths[3] = {180, 180, 100};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(sbrStatus);
        panels_[i]->setFixedWidth(widths[i]);
        sbrStatus->addWidget(panels_[i]);
    }

    // Kept outside the visible client area, as holders of values.
    strVolumeID = new QLabel(this);
    strVolumeID->setGeometry(-1000, -1000, 10, 10);
    cboVolumeType = new QComboBox(this);
    cboVolumeType->setGeometry(-1000, -1000, 10, 10);

    // Each user action runs through guarded, so an exception becomes a message box instead of
    // escaping the Qt slot.
    connect(cboDevices, &QComboBox::activated, this, [this] { guarded([this] { cboDevicesChange(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(&pollTimer_, &QTimer::timeout, this, [this] { pollEngine(); });

    // Messages and the save dialog go through std::function members, so they can be replaced
    // without touching the handlers.
    message_ = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    chooseFile_ = [this] {
        return QFileDialog::getSaveFileName(this, "Save ISO image", QDir::home().filePath("dvd.iso"),
                                            "ISO images (*.iso);;All files (*)");
    };
}

Tnumediaform::~Tnumediaform() {
    // Stopping the timer first keeps a poll from running during destruction.
    pollTimer_.stop();
    // Neither the engine nor its image may call back into a destroyed dialog: end a running write here.
    if (engine_.DataImage().IsWriting())
        engine_.DataImage().AbortWrite();
}

QString Tnumediaform::panelText(int panel) const {
    return panels_[panel]->text();
}

void Tnumediaform::setPanel(int panel, const QString& text) {
    panels_[panel]->setText(text);
}

void Tnumediaform::showMessage(const QString& text) {
    message_(text);
}

void Tnumediaform::guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        showMessage(Q(e.what()));
    }
}

void Tnumediaform::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centers the dialog on the primary screen before FormShow fills it.
    if (auto* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    guarded([this] { FormShow(); });
}

void Tnumediaform::FormShow() {
    // strVolumeID holds SourceFolder's text. That text becomes the volume ID, cut to 32 bytes,
    // until Burn sets it from the Volume ID box.
    strVolumeID->setText(Q(SourceFolder));
    pollTimer_.start(50);
    // When initialization fails and no device exists, the dialog stays idle with initialized_
    // false, so pollEngine never reaches the engine.
    if (!engine_.InitializeDevices(0)) {
        showMessage("Devices Cannot be initialized...Contact support!");
        if (engine_.DeviceCount() == 0) {
            setIdle(true);
            return;
        }
        // The writers that need no drive go on working: an image file can still be written.
    }
    // From here on pollEngine may call PollEvents.
    initialized_ = true;
    cboVolumeType->clear();
    bool listed = listDevices();
    setIdle(true);

    DiscImage& image = engine_.DataImage();
    image.RootFolder().ClearItems();
    pollEngine();  // the image's events of the layout come before the status bar shows it
    cboVolumeType->addItem("ISO9660/UDF (DVDVideo) Bridge");
    image.GetVolumeDescriptor().SetVolumeId(strVolumeID->text().toStdString());
    for (const char* name : {"AUDIO_TS", "VIDEO_TS"}) {
        image.RootFolder().AddFiles(SourceFolder + "/" + name + "/*.*", std::string("/") + name);
        pollEngine();
        refreshStatusBar();
    }

    if (listed) {
        // Events, including the poll timer's, keep being processed for settleMs_ before the
        // device, its speeds and buffer protection are chosen.
        QDeadlineTimer settle(settleMs_);
        while (!settle.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        selectDevice();
        listWriteSpeeds();
        setBufferProtectBox();
    }
}

bool Tnumediaform::listDevices() {
    cboDevices->clear();
    entryIndex_.clear();
    // entryIndex_ maps combo entries to engine indices, because incompatible devices are skipped:
    // with devices 0 and 2 compatible, entries 0 and 1 map to 0 and 2.
    for (int i = 0; i < engine_.DeviceCount(); ++i) {
        try {
            BurnDevice& d = engine_.DeviceAt(i);
            if (d.IsCompatibleWriter()) {
                cboDevices->addItem(Q(d.DeviceName()));
                entryIndex_.push_back(i);
            }
        } catch (const std::exception&) {
            // A device that cannot describe itself is left out; the list keeps what was added.
        }
    }
    const auto& problems = engine_.ScanProblems();
    if (cboDevices->count() == 0)
        showMessage(
            "There are no compatible devices reported. Some older devices are not currently supported.");
    else
        cboDevices->setCurrentIndex(0);
    if (!problems.empty()) {
        QString text = "Some drives cannot be used:";
        for (const auto& p : problems)
            text += "\n" + Q(p);
        showMessage(text);
    }
    return cboDevices->count() > 0;
}

void Tnumediaform::selectDevice() {
    int entry = cboDevices->findText(cboDevices->currentText());
    // With nothing selected or an entry beyond the map, device_ keeps its previous value.
    if (entry < 0 || entry >= static_cast<int>(entryIndex_.size()))
        return;
    device_ = &engine_.DeviceAt(entryIndex_[static_cast<size_t>(entry)]);
}

void Tnumediaform::listWriteSpeeds() {
    cboWriteSpeed->clear();
    if (!device_)
        return;
    device_->QueryMedia(0);
    int count = device_->WriteSpeedCount();
    // When no speed is reported, the list offers MAX alone.
    if (count == 0)
        cboWriteSpeed->addItem("MAX");
    for (int i = 0; i < count; ++i)
        cboWriteSpeed->addItem(Q(GeneralNumber(device_->WriteSpeedFactor(device_->WriteSpeedAt(i))) + "x"));
    if (cboWriteSpeed->count() > 0)
        cboWriteSpeed->setCurrentIndex(0);
}

void Tnumediaform::setBufferProtectBox() {
    bool supported = device_ && device_->SupportsCapability(kCapabilityBufferProtection);
    chkUseBufferProtect->setEnabled(supported);
    // The box is checked by default whenever the device supports the capability.
    chkUseBufferProtect->setChecked(supported);
}

void Tnumediaform::refreshStatusBar() {
    DiscImage& image = engine_.DataImage();
    setPanel(0, "Data Image Size: " + QString::number(static_cast<qlonglong>(image.ImageSize())));
    setPanel(1, "Files: " + QString::number(image.RootFolder().FileCount()));
    setPanel(2, "Folders: " + QString::number(image.RootFolder().FolderCount()));
}

// Cancel is enabled exactly when everything else is disabled; closeEvent and reject read it as "a
// write is running".
void Tnumediaform::setIdle(bool idle) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             cboDevices, cboWriteSpeed, txtVolIdentifier, chkCacheImage, chkFinalizeDisc, chkTestWrite,
             chkUseMode2XA, chkusefiledates, chkAutoVerify, chkDiscAtOnce, Button1})
        w->setEnabled(idle);
    // The buffer protection box stays disabled for a device without the capability.
    chkUseBufferProtect->setEnabled(idle && device_ &&
                                    device_->SupportsCapability(kCapabilityBufferProtection));
    Button2->setEnabled(!idle);
}

void Tnumediaform::cboDevicesChange() {
    selectDevice();
    listWriteSpeeds();
    setBufferProtectBox();
}

void Tnumediaform::Button1Click() {
    if (cboDevices->count() == 0) {
        showMessage("There is no recognized DVD writer!");
        return;
    }
    // A speed list still empty, for instance because FormShow skipped device selection, is filled
    // now.
    if (cboWriteSpeed->count() == 0) {
        selectDevice();
        listWriteSpeeds();
        setBufferProtectBox();
    }
    if (!device_)
        selectDevice();
    if (!device_)
        return;
    // An image-file device needs a target file first, and cancelling the file dialog ends the
    // click. IsImageFile is what allows the static_cast to ImageFileDevice.
    if (device_->IsImageFile()) {
        QString file = chooseFile_();
        if (file.isEmpty())
            return;
        static_cast<ImageFileDevice*>(device_)->SetTargetFile(file.toStdString());
    }
    DiscImage& image = engine_.DataImage();
    // A non-empty MediaCheck text is the reason the write cannot go ahead; no option is set and no
    // write starts.
    if (std::string why = MediaCheck(*device_, image); !why.empty()) {
        showMessage(Q(why));
        return;
    }
    // Every option is copied from the boxes just before StartWrite, so any change made while idle
    // takes effect.
    image.GetVolumeDescriptor().SetVolumeId(txtVolIdentifier->text().toStdString());
    image.SetAutoVerify(chkAutoVerify->isChecked());
    image.SetMode2XA(chkUseMode2XA->isChecked());
    image.SetCacheImage(chkCacheImage->isChecked());
    image.SetTestWrite(chkTestWrite->isChecked());
    image.SetFinalizeDisc(chkFinalizeDisc->isChecked());
    image.SetBufferProtection(chkUseBufferProtect->isChecked());
    image.SetWriteMode(chkDiscAtOnce->isChecked() ? kWriteModeDiscAtOnce : kWriteModeTrackAtOnce);
    // On success the controls lock until a completed, cancelled or error status calls
    // setIdle(true).
    if (image.StartWrite(*device_)) {
        prgTotalProgress->setValue(0);
        setIdle(false);
    } else {
        showMessage("Disc Write could not be started.");
    }
}

void Tnumediaform::Button2Click() {
    // The abort is only requested; the panel shows the wait until OnWriteStatus reports the
    // outcome.
    engine_.DataImage().AbortWrite();
    setPanel(0, "Aborting Write...Please Wait!");
}

void Tnumediaform::closeEvent(QCloseEvent* event) {
    if (Button2->isEnabled()) {  // a write runs
        event->ignore();
        return;
    }
    pollTimer_.stop();
    // device_ is cleared, so a later FormShow selects a device afresh.
    device_ = nullptr;
    QDialog::closeEvent(event);
}

void Tnumediaform::reject() {
    if (Button2->isEnabled())
        return;  // Escape must not close the dialog during a write either
    pollTimer_.stop();
    device_ = nullptr;
    QDialog::reject();
}

void Tnumediaform::pollEngine() {
    // polling_ blocks re-entry: a message box shown from an event handler runs an event loop in
    // which the timer would call PollEvents again.
    if (polling_ || !initialized_)
        return;
    polling_ = true;
    try {
        engine_.DataImage().PollEvents(*this);
    } catch (const std::exception& e) {
        // The flag is reset before the message box, so polls resume while the box is open.
        polling_ = false;
        showMessage(Q(e.what()));
        return;
    }
    polling_ = false;
}

// ---- engine events ----

void Tnumediaform::OnWriteStatus(int status, int nImageProgress) {
    switch (status) {
        case kStatusPreparing:
            setPanel(0, "Preparing Image....");
            break;
        // Statuses 1, 2 and 3 all move the progress bar to nImageProgress.
        case 1:
        case 2:
        case 3:
            prgTotalProgress->setValue(nImageProgress);
            break;
        case kStatusClosingTrack:
            setPanel(0, "Closing Track....");
            break;
        case kStatusLeadIn:
            setPanel(0, "Writing Lead-in....");
            break;
        case kStatusLeadOut:
            setPanel(0, "Writing Lead-out....");
            break;
        case kStatusUpdatingVolume:
            setPanel(0, "Updating Volume....");
            break;
        case kStatusCompleted:
            setPanel(0, "Write Completed!");
            setIdle(true);
            // The completion message depends on whether verification was enabled for this image.
            showMessage(engine_.DataImage().VerifyEnabled() ? "Write and Verify Complete!"
                                                            : "Write Complete!");
            break;
        case kStatusCancelled:
            setPanel(0, "Write Cancelled....");
            setIdle(true);
            showMessage("Write Cancelled!");
            break;
        // An error status shows no box here; OnWriteError shows the message.
        case kStatusError:
            setPanel(0, "Write Error!");
            setIdle(true);
            break;
        default:
            break;
    }
}

void Tnumediaform::OnTrackFileStatus(int nTrackNumber, long lFileIndex, const std::string& sFileName) {
    setPanel(0, "Track: " + QString::number(nTrackNumber) + " - Reading..." + QString::number(lFileIndex) +
                    " - " + Q(sFileName));
}

void Tnumediaform::OnTrackFileWarning(const FileError& warning) {
    showMessage("File Warning(" + QString::number(warning.code) + "):" + Q(warning.text1) + Q(warning.text2));
    setPanel(1, "File Warning!");
}

void Tnumediaform::OnWriteError(const WriteError& error) {
    showMessage(Q(WriteErrorMessage(error)));
}

void Tnumediaform::OnFileVerifyStart(long lFileCount) {
    setPanel(1, "Auto-Verify... " + QString::number(lFileCount) + " new files.");
}

void Tnumediaform::OnFileVerify(int fvStatus, const DataItem& item, long lFileIndex, long lFileCount) {
    if (std::string text = VerifyMessage(fvStatus, item); !text.empty())
        showMessage(Q(text));
    setPanel(0, "Auto-Verify... " + Q(item.discPath));
    // Progress is the share of files checked: file 3 of 8 gives lround(37.5) = 38.
    if (lFileCount > 0)
        prgTotalProgress->setValue(static_cast<int>(std::lround(100.0 * lFileIndex / lFileCount)));
}

void Tnumediaform::OnFileVerifyComplete(long lMatchedFiles, long lFileCount) {
    setPanel(0, "Auto-Verify...Complete (" + QString::number(lMatchedFiles) + " of " +
                    QString::number(lFileCount) + " MATCHED)");
}

void Tnumediaform::OnItemAdded(const DataItem& item) {
    // Only file items, with flag true, are named; folder items are skipped.
    if (item.flag)
        setPanel(0, "Adding...." + Q(item.discPath));
}

void Tnumediaform::OnItemReplaceFile(const DataItem&) {}

void Tnumediaform::OnLayoutReset() {
    // After a reset, the volume ID is taken from strVolumeID again and the panels show the emptied
    // counts.
    engine_.DataImage().GetVolumeDescriptor().SetVolumeId(strVolumeID->text().toStdString());
    refreshStatusBar();
}

}  // namespace slidora
