/*
 * Tests AuthoringLog: how appended text splits into stored lines, what a line listener receives,
 * how wide entries wrap to the memo width, and when hasSuccessMarker holds. Wrapping is checked
 * with real font metrics. The fixture starts one offscreen QGuiApplication for the whole suite,
 * because QFontMetricsF needs one, and no display is involved. Width measures a line in an
 * 11-pixel sans-serif font, leaving out trailing spaces, so each wrapped line can be compared
 * against the memo's limit.
 */
#include "authoring_log.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include "console_tool.h"

namespace slidora {
namespace {

// The log measures with real font metrics, which need a GUI application; no display is needed.
class LogTest : public ::testing::Test {
  protected:
    // The application object is static, so it lives until the process ends. argc and argv are
    // static as well, because QGuiApplication requires them to stay valid for its whole lifetime.
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "authoring_log_test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }

    static double Width(const std::string& line) {
        QFont font(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(11);
        QString text = QString::fromStdString(line);
        // Trailing spaces are chopped before measuring, so the space a wrapped line keeps at its
        // end is not part of the width check.
        while (text.endsWith(u' ')) {
            text.chop(1);
        }
        return QFontMetricsF(font).horizontalAdvance(text);
    }
};

using Lines = std::vector<std::string>;

TEST_F(LogTest, EntriesSplitAtLineEnds) {
    struct Case {
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {""}},
        {"one", {"one"}},
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\nb", {"a", "b"}},
    };
    // Each case uses a fresh log. CRLF and a lone LF both end a line, and text that ends in a line
    // end leaves a trailing empty line: "a\r\nb\r\n" gives "a", "b" and "".
    for (const auto& c : cases) {
        AuthoringLog log;
        log.append(c.text);
        EXPECT_EQ(log.lines(), c.lines) << ::testing::PrintToString(c.text);
    }
}

TEST_F(LogTest, SilentToolAddsOneEmptyLineAndListenerSeesEveryLine) {
    AuthoringLog log;
    Lines seen;
    log.setLineListener([&](const std::string& line) { seen.push_back(line); });
    log.append("first");
    // A silent tool returns no bytes yet still adds one empty line. "echo tool" returns
    // "tool\r\n", which gives "tool" and then "". The listener must see exactly these four stored
    // lines, in order.
    log.append(RunConsoleTool(std::string(kShellPrefix) + "true"));
    log.append(RunConsoleTool(std::string(kShellPrefix) + "echo tool"));
    EXPECT_EQ(log.lines(), (Lines{"first", "", "tool", ""}));
    EXPECT_EQ(seen, log.lines());
    log.clear();
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(LogTest, WideLineWrapsAtWordsWithinTheMemo) {
    const std::string wide =
        "ERR:  Cannot open VOB file /root/.local/share/quillmark/slidora/mpg/1.mpg for reading, it is "
        "missing or unreadable and the authoring of the title set stops here";
    AuthoringLog log;
    log.append(wide);
    ASSERT_GE(log.count(), 2u);
    std::string joined;
    for (std::size_t i = 0; i < log.count(); ++i) {
        const auto& line = log.lines()[i];
        // Every display line must fit within kMemoWidth less 8 pixels.
        EXPECT_LE(Width(line), AuthoringLog::kMemoWidth - 8) << line;
        if (i + 1 < log.count()) {
            // A break falls only after a space, and the space stays at the end of the earlier
            // line. Because of this, joining all lines rebuilds the entry byte for byte.
            EXPECT_EQ(line.back(), ' ') << "broken inside a word: " << line;
            // The next word would not have fit.
            auto next = log.lines()[i + 1];
            EXPECT_GT(Width(line + next.substr(0, next.find(' '))), AuthoringLog::kMemoWidth - 8);
        }
        joined += line;
    }
    EXPECT_EQ(joined, wide);
}

TEST_F(LogTest, WordWiderThanTheMemoBreaksBetweenCharacters) {
    const std::string word(400, 'W');
    // A 400-character word has no space to break at, so wrapSegment must cut it between characters
    // into at least three pieces of at most 376 pixels each.
    auto lines = AuthoringLog::wrapSegment(word, 376);
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (const auto& line : lines) {
        EXPECT_LE(Width(line), 376);
        joined += line;
    }
    EXPECT_EQ(joined, word);
    // UTF-8 text is measured and kept whole.
    std::string text;
    for (int i = 0; i < 120; ++i) {
        text += "\xc3\xa9";
    }
    std::string rejoined;
    for (const auto& line : AuthoringLog::wrapSegment(text, 376)) {
        // A round trip through QString changes a line only if the line cuts a multi-byte UTF-8
        // sequence, so equality shows that every piece holds whole characters.
        EXPECT_EQ(QString::fromStdString(line).toStdString(), line) << "split inside a character";
        rejoined += line;
    }
    EXPECT_EQ(rejoined, text);
}

TEST_F(LogTest, MarkerCountsOnlyTheLastSixPrintedLines) {
    const std::string marker = "INFO: Scanning /work/dvd/VIDEO_TS/VTS_01_0.IFO";
    const std::string wide(120, 'y');
    struct Case {
        const char* name;
        Lines entries;
        bool success;
    } cases[] = {
        {"sixth-last", {"x", marker, "1", "2", "3", "4", "5"}, true},
        {"seventh-last", {marker, "1", "2", "3", "4", "5", "6"}, false},
        {"last", {"x", "y", marker}, true},
        {"fewer than six lines", {marker, "1"}, true},
        {"blank needed", {"INFO: Scanning", "1"}, false},
        {"empty log", {}, false},
        // A wide entry takes two display lines but is one printed line: the marker stays in sight.
        {"not pushed by wrapping", {marker, "1", "2", "3", "4", wide.substr(0, 60) + " " + wide}, true},
        {"printed lines still count", {marker, "1", "2", "3", "4", "5\n6"}, false},
    };
    for (const auto& c : cases) {
        AuthoringLog log;
        for (const auto& entry : c.entries) {
            log.append(entry);
        }
        // The marker must lie among the last six printed lines. An entry with an embedded newline
        // counts as two printed lines, while wrapping adds none. The bare "INFO: Scanning" with
        // nothing after it does not match. With seven entries, the marker at index 1 is sixth from
        // the end and counts; at index 0 it does not.
        EXPECT_EQ(log.hasSuccessMarker(), c.success) << c.name;
    }
}

}  // namespace
}  // namespace slidora
