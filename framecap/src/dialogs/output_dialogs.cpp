/*
 * Provides modal Qt dialogs for picking a video compressor, an audio format and an output file
 * name, each reached through a Choose function that returns Chosen, Cancelled or Unavailable. Each
 * Choose function first makes a QtSession so that a QApplication exists, building one only if a
 * display can be reached. It then builds the dialog, ties it to the host's window through
 * SetOwner, seeds it from the caller's value and writes back only when the user accepts. The
 * dialogs convert between widget values and stored units: quality in hundredths, bit rates in bits
 * per second, and codec codes packed into 32 bits. Any exception becomes Unavailable.
 */
#include "output_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QMessageBox>
#include <QSpinBox>
#include <QWindow>
#include <memory>

#include "../audio/audio_converter.h"
#include "../audio/wave_format.h"

// Xlib's header would clash with Qt's names; these two are all we need of it.
extern "C" {
struct _XDisplay;
// XOpenDisplay with a null name uses the DISPLAY variable and returns null when no server answers;
// QtSession uses this as its probe.
_XDisplay* XOpenDisplay(const char* name);
int XCloseDisplay(_XDisplay* display);
}

namespace slidora::framecap {

namespace {

// Pairs a four-character compressor code with the label shown in the combo box; the code is packed
// by CodeOf and stored as the item's data.
struct CodecEntry {
    const char* code;
    const char* name;
};
// The list order is the combo box order; setChoice appends any other code after these.
constexpr CodecEntry kCodecs[] = {
    {"qvsc", "Lossless screen (H.264 RGB)"},
    {"MSVC", "Microsoft Video 1"},
    {"ZMBV", "Zip Motion Blocks"},
    {"MJPG", "Motion JPEG"},
    {"FFV1", "FFV1 lossless"},
    {"DIB ", "Full frames (uncompressed)"},
};
// These are the format tags offered in the audio dialog, labelled by FormatTagName. The first
// entry is the fallback when a stored tag is not listed.
constexpr uint16_t kTags[] = {1, 0x55, 0x50, 0x2000, 0x02, 0x11, 0x06, 0x07};
// Each rate is stored as item data in Hz, and setFormat selects a rate only on an exact match.
constexpr int kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
// Each rate is in kilobits and is stored as bits per second, so 128 becomes 128000.
constexpr int kBitRates[] = {32, 48, 64, 96, 128, 160, 192, 224, 256, 320, 384, 448};

// Packs four characters low byte first, so "ABCD" gives 0x44434241. The text needs at least four
// characters, which is why a three-letter code carries a trailing space.
uint32_t CodeOf(const char* text) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// Adds OK and Cancel buttons wired to accept and reject. AudioFormatDialog later rewires accept so
// that the format is checked first.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The host may have no Qt application of its own: one is made for the dialog's lifetime when a display
// can be opened (QApplication would end the process without one).
class QtSession {
  public:
    QtSession() {
        // An existing application is reused and app_ stays empty, so the session's destruction
        // leaves it alone.
        if (QApplication::instance()) {
            ok_ = true;
            return;
        }
        // Without DISPLAY only the offscreen platform can work, so in any other case the session
        // gives up before QApplication is constructed.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != "offscreen")
            return;
        // Opening and closing a display tests whether a server answers, so a missing one is caught
        // here rather than inside QApplication.
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != "offscreen") {
            _XDisplay* display = XOpenDisplay(nullptr);
            if (!display)
                return;
            XCloseDisplay(display);
        }
        // These are static because QApplication keeps referring to argc and argv after
        // construction, so they must outlive it.
        static int argc = 1;
        static char name[] = "framecap";
        static char* argv[] = {name, nullptr};
        // The session owns this application, which is destroyed with it, after any dialog declared
        // later in the same scope.
        app_ = std::make_unique<QApplication>(argc, argv);
        ok_ = true;
    }
    bool ok() const { return ok_; }

  private:
    std::unique_ptr<QApplication> app_;
    bool ok_ = false;
};

// Keeps the dialog above the host's window (an X11 window id), as its owner.
void SetOwner(QWidget* dialog, GrabWindow owner) {
    if (!owner)
        return;
    // Calling winId forces a native window, so windowHandle is non-null before the transient
    // parent is set.
    dialog->winId();
    // If the foreign X11 window cannot be wrapped, the dialog simply has no owner.
    if (QWindow* parent = QWindow::fromWinId(WId(owner)))
        dialog->windowHandle()->setTransientParent(parent);
}

}  // namespace

VideoCompressorDialog::VideoCompressorDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Video Compression");
    auto* form = new QFormLayout(this);
    codec_ = new QComboBox(this);
    codec_->setObjectName("codec");
    for (const CodecEntry& c : kCodecs)
        codec_->addItem(QString("%1 (%2)").arg(c.name, c.code), CodeOf(c.code));
    form->addRow("Compressor:", codec_);
    defaultQuality_ = new QCheckBox("Compressor's default quality", this);
    defaultQuality_->setObjectName("defaultQuality");
    form->addRow(defaultQuality_);
    quality_ = new QSpinBox(this);
    quality_->setObjectName("quality");
    quality_->setRange(0, 100);
    quality_->setSuffix(" %");
    form->addRow("Quality:", quality_);
    keyFrames_ = new QSpinBox(this);
    keyFrames_->setObjectName("keyFrames");
    keyFrames_->setRange(0, 10000);
    keyFrames_->setSpecialValueText("first frame only");
    form->addRow("Key frame every (frames):", keyFrames_);
    limitRate_ = new QCheckBox("Limit the data rate", this);
    limitRate_->setObjectName("limitRate");
    form->addRow(limitRate_);
    dataRate_ = new QSpinBox(this);
    dataRate_->setObjectName("dataRate");
    dataRate_->setRange(1, 1000000);
    dataRate_->setSuffix(" KB/s");
    form->addRow("Data rate:", dataRate_);
    form->addRow(OkCancel(this));
    // Checking the default-quality box disables the quality box. The data-rate box works the other
    // way round, enabled only while the limit box is checked.
    connect(defaultQuality_, &QCheckBox::toggled, quality_, &QWidget::setDisabled);
    connect(limitRate_, &QCheckBox::toggled, dataRate_, &QWidget::setEnabled);
    // The starting values are the first listed codec, the compressor's default quality (-1), a key
    // frame every 80 frames and no data-rate limit (0).
    setChoice(VideoCompressorChoice{CodeOf("qvsc"), -1, 80, 0});
}

void VideoCompressorDialog::setChoice(const VideoCompressorChoice& c) {
    int index = codec_->findData(c.codec);
    if (index < 0) {
        // A code we do not list stays choosable as it is.
        char text[5] = {char(c.codec), char(c.codec >> 8), char(c.codec >> 16), char(c.codec >> 24), 0};
        codec_->addItem(QString("Other (%1)").arg(text), c.codec);
        index = codec_->count() - 1;
    }
    codec_->setCurrentIndex(index);
    // Quality is stored in hundredths, so 8000 shows as 80 %. A negative value checks the default
    // box and shows 75 as a placeholder.
    defaultQuality_->setChecked(c.quality < 0);
    quality_->setEnabled(c.quality >= 0);
    quality_->setValue(c.quality < 0 ? 75 : c.quality / 100);
    // A negative key frame rate shows as 0, the "first frame only" entry.
    keyFrames_->setValue(c.keyFrameRate < 0 ? 0 : c.keyFrameRate);
    limitRate_->setChecked(c.dataRate > 0);
    dataRate_->setEnabled(c.dataRate > 0);
    // A data rate of 0 or less means no limit; the box then shows 300 KB/s, which is ignored until
    // the limit is checked.
    dataRate_->setValue(c.dataRate > 0 ? c.dataRate : 300);
}

VideoCompressorChoice VideoCompressorDialog::choice() const {
    VideoCompressorChoice c;
    c.codec = codec_->currentData().toUInt();
    // This is the inverse of setChoice: 80 % becomes 8000, and a checked default box gives -1.
    c.quality = defaultQuality_->isChecked() ? -1 : quality_->value() * 100;
    c.keyFrameRate = keyFrames_->value();
    c.dataRate = limitRate_->isChecked() ? dataRate_->value() : 0;
    return c;
}

AudioFormatDialog::AudioFormatDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Audio Format");
    auto* form = new QFormLayout(this);
    tag_ = new QComboBox(this);
    tag_->setObjectName("tag");
    for (uint16_t tag : kTags)
        tag_->addItem(FormatTagName(tag), tag);
    form->addRow("Format:", tag_);
    rate_ = new QComboBox(this);
    rate_->setObjectName("rate");
    for (int r : kRates)
        rate_->addItem(QString("%1 Hz").arg(r), r);
    form->addRow("Sample rate:", rate_);
    channels_ = new QComboBox(this);
    channels_->setObjectName("channels");
    channels_->addItem("Mono", 1);
    channels_->addItem("Stereo", 2);
    form->addRow("Channels:", channels_);
    bits_ = new QComboBox(this);
    bits_->setObjectName("bits");
    bits_->addItem("8 bit", 8);
    bits_->addItem("16 bit", 16);
    form->addRow("Sample size:", bits_);
    bitRate_ = new QComboBox(this);
    bitRate_->setObjectName("bitRate");
    for (int k : kBitRates)
        bitRate_->addItem(QString("%1 kbit/s").arg(k), k * 1000);
    form->addRow("Bit rate:", bitRate_);
    auto* buttons = OkCancel(this);
    // The combination is checked before the dialog closes: an encoder may refuse it.
    disconnect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        try {
            // format() is called here only for its exception. On success the dialog closes, and
            // the caller calls format() again for the bytes.
            format();
            accept();
        } catch (const std::exception& e) {
            QMessageBox::warning(this, windowTitle(),
                                 QString("This format cannot be made: %1").arg(e.what()));
        }
    });
    form->addRow(buttons);
    // Changing the tag switches which of the sample-size and bit-rate boxes is enabled.
    connect(tag_, &QComboBox::currentIndexChanged, this, [this] { updateFields(); });
    // The dialog starts from 22050 Hz, mono, 16-bit PCM; a caller's format replaces this through
    // setFormat.
    setFormat(WaveFormat::Pcm(22050, 1, 16).bytes);
}

void AudioFormatDialog::updateFields() {
    const uint16_t tag = uint16_t(tag_->currentData().toUInt());
    // Only these three tags take a bit rate. Any other non-PCM tag gets neither the sample-size
    // box nor the bit-rate box.
    const bool compressed = tag == 0x55 || tag == 0x50 || tag == 0x2000;
    bits_->setEnabled(tag == kWaveFormatPcm);
    bitRate_->setEnabled(compressed);
}

void AudioFormatDialog::setFormat(const std::vector<uint8_t>& bytes) {
    // Fewer than 16 bytes cannot hold the fields read below, so the dialog keeps its current
    // values.
    if (bytes.size() < 16)
        return;
    const WaveFormat f = WaveFormat::FromBytes(bytes.data(), bytes.size());
    const int tagIndex = tag_->findData(f.tag());
    // A tag that is not listed falls back to the first entry.
    tag_->setCurrentIndex(tagIndex < 0 ? 0 : tagIndex);
    const int rateIndex = rate_->findData(int(f.samplesPerSec()));
    // A rate that is not listed leaves the current selection as it is.
    if (rateIndex >= 0)
        rate_->setCurrentIndex(rateIndex);
    // Any channel count other than 2 shows as Mono, and any sample size other than 8 shows as 16
    // bit.
    channels_->setCurrentIndex(f.channels() == 2 ? 1 : 0);
    bits_->setCurrentIndex(f.bitsPerSample() == 8 ? 0 : 1);
    // Average bytes per second times eight gives the bit rate: 16000 bytes/s becomes 128000, the
    // "128 kbit/s" item. A rate that is not listed falls back to that same item.
    const int bitRateIndex = bitRate_->findData(int(f.avgBytesPerSec() * 8));
    bitRate_->setCurrentIndex(bitRateIndex >= 0 ? bitRateIndex : bitRate_->findData(128000));
    // This is called directly because setCurrentIndex emits no change signal when the tag index is
    // already selected.
    updateFields();
}

std::vector<uint8_t> AudioFormatDialog::format() const {
    const uint16_t tag = uint16_t(tag_->currentData().toUInt());
    const uint32_t rate = rate_->currentData().toUInt();
    const uint16_t channels = uint16_t(channels_->currentData().toUInt());
    // PCM is built from the sample size. Other tags ignore it and pass the bit rate in bits per
    // second to MakeAudioFormat, which may throw.
    if (tag == kWaveFormatPcm)
        return WaveFormat::Pcm(rate, channels, uint16_t(bits_->currentData().toUInt())).bytes;
    return MakeAudioFormat(tag, rate, channels, bitRate_->currentData().toUInt()).bytes;
}

DialogResult ChooseVideoCompressor(GrabWindow owner, VideoCompressorChoice& choice) {
    try {
        // The session is declared before the dialog, so the dialog is destroyed while its
        // QApplication still exists.
        QtSession session;
        if (!session.ok())
            return DialogResult::Unavailable;
        VideoCompressorDialog dialog;
        SetOwner(&dialog, owner);
        dialog.setChoice(choice);
        // The caller's value is written only on acceptance; after Cancel it is left untouched.
        if (dialog.exec() != QDialog::Accepted)
            return DialogResult::Cancelled;
        choice = dialog.choice();
        return DialogResult::Chosen;
    } catch (const std::exception&) {
        return DialogResult::Unavailable;
    }
}

DialogResult ChooseAudioFormat(GrabWindow owner, std::vector<uint8_t>& format) {
    try {
        QtSession session;
        if (!session.ok())
            return DialogResult::Unavailable;
        AudioFormatDialog dialog;
        SetOwner(&dialog, owner);
        dialog.setFormat(format);
        if (dialog.exec() != QDialog::Accepted)
            return DialogResult::Cancelled;
        format = dialog.format();
        return DialogResult::Chosen;
    } catch (const std::exception&) {
        return DialogResult::Unavailable;
    }
}

DialogResult ChooseSaveFileName(GrabWindow owner, std::string& fileName) {
    try {
        QtSession session;
        if (!session.ok())
            return DialogResult::Unavailable;
        // The dialog has no Qt parent; the host's window becomes its owner through SetOwner.
        QFileDialog dialog(nullptr, "Save As");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);  // the folder must exist: only existing folders are offered
        dialog.setNameFilter("AVI Files (*.avi)");
        dialog.setDefaultSuffix("avi");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        SetOwner(&dialog, owner);
        // An accepted dialog with no selected file counts as cancelled.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return DialogResult::Cancelled;
        const QByteArray chosen = dialog.selectedFiles().first().toUtf8();
        // The limit counts UTF-8 bytes, and >= leaves room for the terminator, so a name of
        // exactly GRAB_MAX_PATH bytes is refused.
        if (chosen.size() >= GRAB_MAX_PATH)
            return DialogResult::Unavailable;  // callers' buffers hold GRAB_MAX_PATH characters
        fileName = chosen.toStdString();
        return DialogResult::Chosen;
    } catch (const std::exception&) {
        return DialogResult::Unavailable;
    }
}

}  // namespace slidora::framecap
