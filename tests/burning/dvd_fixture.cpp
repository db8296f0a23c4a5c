/*
 * Test helpers that drive external command-line tools and read results back from disk. RunOrThrow
 * is the common path: it runs an argument vector through RunTool with a timeout and turns any
 * nonzero exit code into an exception. MakeDvdTree uses it to build a real DVD folder from
 * generated test media. LsdvdTitles and IsoInfo use it to inspect a folder or an image.
 * FolderNames and ReadFile read the file system directly.
 */
#include "dvd_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tool_process.h"

namespace slidora::test {

namespace fs = std::filesystem;

std::string RunOrThrow(const std::vector<std::string>& argv, int timeoutMs) {
    int code = 0;
    std::string err;
    std::string out = RunTool(argv, timeoutMs, code, err);
    // The exception text puts the error output first and then the standard output, so a tool that
    // reports its problem on stdout still explains the failure.
    if (code != 0)
        throw std::runtime_error(argv[0] + " failed (" + std::to_string(code) + "): " + err + out);
    return out;
}

std::string MakeDvdTree(const std::string& parent, const std::string& name, double seconds) {
    std::string clip = parent + "/clip.mpg";
    // Two lavfi generators supply a test pattern and a 440 Hz tone, "-t" cuts them to `seconds`,
    // and "-target ntsc-dvd" encodes them as DVD-ready MPEG, which dvdauthor below requires.
    RunOrThrow({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "testsrc=size=720x480:rate=30000/1001", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=48000", "-t", std::to_string(seconds), "-target", "ntsc-dvd",
                clip});
    std::string xml = parent + "/dvd.xml";
    std::string dvd = parent + "/" + name;
    {
        std::ofstream out(xml);
        // The clip's path goes in as a relative name: dvdauthor runs in parent.
        out << "<dvdauthor><vmgm/><titleset><titles><pgc><vob file=\"clip.mpg\"/></pgc></titles>"
               "</titleset></dvdauthor>\n";
    }
    // -o takes the folder as one argument: no quoting needed for an awkward name.
    RunOrThrow(
        {"sh", "-c", "cd \"$1\" && VIDEO_FORMAT=NTSC dvdauthor -o \"$2\" -x dvd.xml", "sh", parent, dvd});
    // Only the intermediate clip and XML are removed, so the parent keeps just the DVD folder that
    // is returned.
    fs::remove(clip);
    fs::remove(xml);
    return dvd;
}

std::vector<std::string> LsdvdTitles(const std::string& path) {
    std::istringstream in(RunOrThrow({"lsdvd", path}));
    std::vector<std::string> titles;
    std::string line;
    // rfind with position 0 matches only lines that begin with "Title:", which drops the disc
    // header and the longest-track summary.
    while (std::getline(in, line))
        if (line.rfind("Title:", 0) == 0)
            titles.push_back(line);
    return titles;
}

std::string IsoInfo(const std::string& iso) {
    return RunOrThrow({"isoinfo", "-d", "-i", iso});
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no defined order, so sorting makes the result comparable with a
    // fixed expected list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace slidora::test
