#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

#include "../output_hooks.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace slidora::framecap {

// Chooses the video compressor by its code, with quality, key frame rate and data rate.
class VideoCompressorDialog : public QDialog {
  public:
    explicit VideoCompressorDialog(QWidget* parent = nullptr);
    void setChoice(const VideoCompressorChoice& choice);
    VideoCompressorChoice choice() const;

  private:
    QComboBox* codec_;
    QCheckBox* defaultQuality_;
    QSpinBox* quality_;
    QSpinBox* keyFrames_;
    QCheckBox* limitRate_;
    QSpinBox* dataRate_;
};

// "Audio Format": a format tag with rate, channels and sample size or bit rate.
class AudioFormatDialog : public QDialog {
  public:
    explicit AudioFormatDialog(QWidget* parent = nullptr);
    void setFormat(const std::vector<uint8_t>& format);
    std::vector<uint8_t> format() const;  // throws AudioError when the encoder refuses the combination

  private:
    void updateFields();
    QComboBox* tag_;
    QComboBox* rate_;
    QComboBox* channels_;
    QComboBox* bits_;     // PCM
    QComboBox* bitRate_;  // MPEG and AC-3
};

}  // namespace slidora::framecap
