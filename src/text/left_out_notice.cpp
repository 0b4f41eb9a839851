/*
 * Builds one notice from a sweep's left-out directories, walking the three kinds in a fixed order:
 * each kind with paths adds its count, and its paths are listed until firstPaths are taken, the
 * rest only counted.
 */
#include "text/left_out_notice.h"

namespace ondrilo::text {

LeftOutNotice leftOutNotice(const core::LeftOut& leftOut, std::size_t firstPaths)
{
    using Kind = LeftOutNotice::Kind;
    const std::vector<std::string> noReasons;
    const struct {
        Kind kind;
        const std::vector<std::string>& paths;
        const std::vector<std::string>& reasons;  // beside the paths, where the sweep gives them
    } kinds[] = {
        {Kind::PastTheBound, leftOut.unexpanded, noReasons},
        {Kind::CannotBeEntered, leftOut.unenterable, noReasons},
        {Kind::Vanished, leftOut.vanished, leftOut.vanishedReasons},
    };
    LeftOutNotice notice;
    for (const auto& [kind, paths, reasons] : kinds) {
        if (!paths.empty())
            notice.counts.push_back({kind, paths.size()});
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // The cap spans all kinds together: with firstPaths 10, three past the bound and
            // twelve vanished give all three, seven vanished and morePaths 5.
            if (notice.paths.size() < firstPaths)
                notice.paths.push_back({kind, paths[i], i < reasons.size() ? reasons[i] : std::string()});
            else
                ++notice.morePaths;
        }
    }
    return notice;
}

}  // namespace ondrilo::text
