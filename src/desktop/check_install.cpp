/*
 * Checks that the suite's installed files are present and, when some are not, shows one warning
 * listing them: missing_install_files finds them under the installation directory,
 * install_warning_text words them, and check_install ties the two together.
 */
#include "desktop/check_install.h"

#include <libintl.h>

#include "base/dialogs.h"
#include "base/fs.h"
#include "base/values.h"

namespace pel {

std::vector<std::string> missing_install_files(const std::string& bin_dir) {
    static const char* const files[] = {
        "/hubsetup-gui",
        "/scripts/hubsetup/hubsetup.sh",
        "/kavex",
        "/kavexd",
        "/update.pl",
        "/scripts/kavex-pel/common.sh",
        "/scripts/kavex-pel/update.sh",
    };
    std::vector<std::string> missing;
    for (const char* file : files) {
        // Each entry begins with a slash, so it is appended to bin_dir as it stands.
        const std::string path = bin_dir + file;
        if (!fs::file_exists(path))
            missing.push_back(path);
    }
    return missing;
}

std::string install_warning_text(const std::vector<std::string>& missing) {
    std::string text = std::string(gettext("Please check installation, no such files:")) + "\n";
    // With two missing paths the text is the translated heading, a newline, then "<dir>/kavex,
    // <dir>/kavexd".
    for (size_t i = 0; i < missing.size(); ++i)
        text += (i ? ", " : "") + missing[i];
    return text;
}

void check_install() {
    const std::vector<std::string> missing = missing_install_files(values::kavex_bin_dir());
    if (!missing.empty())
        pel_utils::show_warning(install_warning_text(missing));
}

} // namespace pel
