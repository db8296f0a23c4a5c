#pragma once

#include <string>
#include <vector>

namespace slidora {

// Where one job's files lie. Made once, by the work-folder preparation, and handed to every stage;
// no other place spells these folders. Paths use '/' and carry no trailing '/'.
struct WorkTree {
    std::string root;        // menu videos, scripts and the sub-folders below
    std::string avi;         // recorded segments, "1.avi" first
    std::string mpg;         // converted segments, "1.mpg" first
    std::string dvd;         // the authored DVD file tree, burned from there
    std::string temp;        // menu pictures
    std::string thumbnails;  // the slide list's first-frame pictures

    // The work tree of the user whose application-data folder this is.
    static WorkTree Under(const std::string& appDataFolder);
    // The same layout below any root (tests make theirs in temporary folders).
    static WorkTree At(const std::string& root);

    // A file directly in the root.
    std::string file(const std::string& name) const { return root + "/" + name; }
    // Segment n's recorded file and the file its conversion must produce (n in decimal, from 1).
    std::string segmentAvi(int n) const;
    std::string segmentMpg(int n) const;

    // The sub-folders, in the order they are made.
    std::vector<std::string> subFolders() const { return {avi, dvd, mpg, temp, thumbnails}; }
};

}  // namespace slidora
