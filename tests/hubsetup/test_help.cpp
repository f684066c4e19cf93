// Help opens the page of the user's language with the desktop's opener, run
// as the user behind the root run, never as root.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/dialog_answer.h"
#include "dialog_site.h"

using namespace hubsetup_test;

namespace {

// A stand-in xdg-open on a search path of its own that nobody's user may
// run: writes its user id and each argument on a line, then "END".
struct opener_t {
    opener_t() {
        ::chmod(bin.path().c_str(), 0755);
        ::chmod(out.path().c_str(), 0777);
        const std::string path = bin / "xdg-open";
        write_text(path,
                   "#!/bin/sh\n"
                   "{ id -u; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo END; } > " +
                       record +
                       ".part\n"
                       "mv " +
                       record + ".part " + record + "\n");
        ::chmod(path.c_str(), 0755);
    }
    // Waits for the stand-in to be done; its lines without "END".
    std::vector<std::string> opened() const {
        if (!kavex_test::run_until([&] { return exists_lstat(record); }))
            return {};
        std::vector<std::string> l = lines(read_text(record));
        if (!l.empty())
            l.pop_back();
        return l;
    }
    temp_dir_t bin;
    temp_dir_t out;
    const std::string record = out / "opened";
};

} // namespace

TEST(HubsetupHelp, OpensThePageOfTheLanguageAsTheInvokingUser) {
    const struct {
        const char* lang;
        const char* dir;
    } cases[] = {{"ru_RU.UTF-8", "HTML_RU"}, {"en_US.UTF-8", "HTML_EN"}, {nullptr, "HTML_EN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "no LANG");
        dialog_site_t site;
        opener_t opener;
        dialog_run_t run(
            site, {"-d"},
            [] {
                click("button3");
                click("button1");
            },
            [&] {
                setenv("PATH", (opener.bin.path() + ":/usr/bin:/bin").c_str(), 1);
                setenv("SUDO_UID", "65534", 1);
                unsetenv("PKEXEC_UID");
                // The page follows LANG alone; the C library's locale stays
                // one that is installed.
                setenv("LC_ALL", "C.UTF-8", 1);
                if (c.lang)
                    setenv("LANG", c.lang, 1);
                else
                    unsetenv("LANG");
            });
        EXPECT_EQ(255, run.wait());
        const std::string url = "file://" + root + "/opt/kavex/doc/kavex-pel/" + c.dir + "/kx_es_settings.html";
        EXPECT_EQ((std::vector<std::string>{"65534", url}), opener.opened());
        EXPECT_NE(std::string::npos, run.output().find("debug:url:" + url));
    }
}

TEST(HubsetupHelp, RootWithoutAUserBehindItIsShownThePath) {
    dialog_site_t site;
    opener_t opener;
    dialog_run_t run(
        site, {},
        [] {
            std::string shown;
            dialog_answer_t answer([&](GtkDialog* d) {
                shown = message_text(d);
                gtk_dialog_response(d, GTK_RESPONSE_CLOSE);
            });
            click("button3");
            EXPECT_NE(std::string::npos, shown.find("/HTML_EN/kx_es_settings.html")) << shown;
            click("button1");
        },
        [&] {
            setenv("PATH", (opener.bin.path() + ":/usr/bin:/bin").c_str(), 1);
            unsetenv("SUDO_UID");
            unsetenv("PKEXEC_UID");
            unsetenv("LANG");
        });
    EXPECT_EQ(255, run.wait());
    EXPECT_FALSE(exists_lstat(opener.record));
}
