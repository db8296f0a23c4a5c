#include "authoring_log.h"

#include <algorithm>
#include <optional>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QString>

namespace slidora {
namespace {

// The memo's sunken border and inner margin take 4 pixels on each side of its width.
constexpr int kMemoFrame = 8;
// The 8-point font at 96 dots per inch.
constexpr int kFontPixels = 11;
// Average glyph width of that font, used only when no GUI application can measure.
constexpr double kFallbackGlyphWidth = 6.0;

class TextMeasure {
  public:
    TextMeasure() {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
            QFont font(QStringLiteral("Sans Serif"));
            font.setStyleHint(QFont::SansSerif);
            font.setPixelSize(kFontPixels);
            metrics_.emplace(font);
        }
    }
    double width(const QString& text) const {
        return metrics_ ? metrics_->horizontalAdvance(text) : kFallbackGlyphWidth * text.size();
    }

  private:
    std::optional<QFontMetricsF> metrics_;
};

}  // namespace

AuthoringLog::AuthoringLog(int memoWidth) : textWidth_(std::max(1, memoWidth - kMemoFrame)) {}

void AuthoringLog::append(const std::string& text) {
    std::string segment;
    for (char c : text) {
        if (c == '\n') {
            addSegment(segment);
            segment.clear();
        } else if (c != '\r') {
            segment += c;
        }
    }
    addSegment(segment);
}

void AuthoringLog::clear() {
    lines_.clear();
    printed_.clear();
}

void AuthoringLog::addSegment(const std::string& segment) {
    printed_.push_back(segment);
    for (auto& line : wrapSegment(segment, textWidth_)) {
        addLine(std::move(line));
    }
}

void AuthoringLog::setLineListener(std::function<void(const std::string&)> listener) {
    listener_ = std::move(listener);
}

void AuthoringLog::addLine(std::string line) {
    lines_.push_back(std::move(line));
    if (listener_) {
        listener_(lines_.back());
    }
}

bool AuthoringLog::hasSuccessMarker() const {
    std::size_t first = printed_.size() > 6 ? printed_.size() - 6 : 0;
    return std::any_of(
        printed_.begin() + static_cast<std::ptrdiff_t>(first), printed_.end(),
        [](const std::string& line) { return line.find("INFO: Scanning ") != std::string::npos; });
}

std::vector<std::string> AuthoringLog::wrapSegment(const std::string& segment, int widthPixels) {
    const QString text = QString::fromUtf8(segment);
    if (text.isEmpty()) {
        return {std::string()};
    }
    TextMeasure measure;
    std::vector<std::string> lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype afterBlanks = -1;  // where the line may break: after the last run of blanks
        qsizetype i = start;
        for (; i < n; ++i) {
            if (text[i] == u' ') {
                afterBlanks = i + 1;
                continue;  // blanks at a line's end hang past the edge, as in the memo
            }
            if (measure.width(text.mid(start, i + 1 - start)) > widthPixels) {
                break;
            }
        }
        if (i == n) {
            lines.push_back(text.mid(start).toStdString());
            break;
        }
        qsizetype cut = afterBlanks > start ? afterBlanks : std::max(i, start + 1);
        if (cut < n && text[cut].isLowSurrogate() && cut - 1 > start) {
            --cut;  // never split a character
        }
        lines.push_back(text.mid(start, cut - start).toStdString());
        start = cut;
    }
    return lines;
}

}  // namespace slidora
