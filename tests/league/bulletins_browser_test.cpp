// The bulletins' web page in a real browser (headless Chromium): the
// screenshots at a desk's width and a phone's, the text the browser reads
// from the page, nothing wider than a phone's screen, and the game's colours
// on three named cells; and HTML Tidy's verdict on the markup. The page is the golden one, which
// the golden test holds equal to what the door writes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kPage = fs::path(VORREL_TEST_DIR) / "golden" / "bulletins" / "vorrel.html";

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs headless Chromium on `url` with `what` (--dump-dom or
// --screenshot=FILE) in a window `width` pixels wide; returns its output.
std::string Chromium(const std::string& url, int width, int height, const std::string& what) {
  char profile[] = "/tmp/vorrel-chromium-XXXXXX";
  if (!::mkdtemp(profile)) return "";
  std::string cmd =
      "timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--hide-scrollbars --user-data-dir=" +
      std::string(profile) + " --window-size=" + std::to_string(width) + "," +
      std::to_string(height) + " " + what + " '" + url + "' 2>/dev/null";
  // Chromium's sandbox will not start as root; an ordinary user keeps it.
  if (::geteuid() == 0) cmd.insert(cmd.find("--headless"), "--no-sandbox ");
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  fs::remove_all(profile);
  return out;
}

// The text of a serialised text node: one pass, so "&amp;lt;" stays "&lt;".
std::string Unescaped(const std::string& s) {
  const std::pair<std::string, std::string> refs[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool done = false;
    for (const auto& [from, to] : refs)
      if (s.compare(i, from.size(), from) == 0) {
        out += to;
        i += from.size();
        done = true;
        break;
      }
    if (!done) out += s[i++];
  }
  return out;
}

// What the page shows at `width`, measured by a script in a copy of the
// page (the page itself has none): its text, the elements wider than the
// window or than their own box, the colours of three cells, the elements
// that stored texts might have become.
struct Seen {
  std::string text, overflow, colours, markup, width;
};

// A headless window is never narrower than 500 pixels, so the page is
// measured in a frame of the exact width inside a page of the probe's own.
Seen Measure(int width) {
  std::string page;
  for (char c : Slurp(kPage)) {
    if (c == '&')
      page += "&amp;";
    else if (c == '"')
      page += "&quot;";
    else
      page += c;
  }
  const std::string probe =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>probe</title></head>"
      "<body style=\"margin:0\"><iframe id=\"frame\" style=\"border:0;width:" +
      std::to_string(width) + "px;height:900px\" srcdoc=\"" + page + "\"></iframe>" + R"(<script>
window.addEventListener('load', () => {
  const d = document.getElementById('frame').contentDocument, root = d.documentElement;
  const w = root.clientWidth, out = [];
  if (root.scrollWidth > w) out.push('page ' + root.scrollWidth);
  for (const e of d.querySelectorAll('main *')) {
    const r = e.getBoundingClientRect();
    if (r.width > 0 && (r.right > w + 0.5 || r.left < -0.5)) out.push(e.tagName + '.' + e.className + ' ' + r.left + '-' + r.right);
    if (e.clientWidth > 0 && e.scrollWidth > e.clientWidth) out.push(e.tagName + '.' + e.className + ' scrolls');
  }
  const c = id => id + ' ' + getComputedStyle(d.getElementById(id)).color;
  const say = (id, t) => { const p = document.createElement('pre'); p.id = id; p.textContent = t; document.body.append(p); };
  say('probe-text', d.querySelector('main').innerText);
  say('probe-overflow', out.join('\n') || 'none');
  say('probe-colours', [c('top-1-name'), c('top-1-points'), c('news-1-date')].join('\n'));
  say('probe-markup', 'b ' + d.querySelectorAll('b').length + ', script ' + d.querySelectorAll('script').length);
  say('probe-width', String(w));
});
</script></body></html>
)";
  const fs::path copy =
      fs::path(::testing::TempDir()) / ("vorrel-probe-" + std::to_string(width) + ".html");
  std::ofstream(copy, std::ios::binary) << probe;
  const std::string dom =
      Chromium("file://" + copy.string(), std::max(width, 1024), 1000, "--dump-dom");
  fs::remove(copy);
  auto part = [&](const std::string& id) {
    std::smatch m;
    if (!std::regex_search(dom, m, std::regex("<pre id=\"" + id + "\">([^]*?)</pre>")))
      return std::string("(missing)");
    return Unescaped(m[1]);
  };
  return {part("probe-text"), part("probe-overflow"), part("probe-colours"), part("probe-markup"),
          part("probe-width")};
}

TEST(BulletinPage, ShowsTheStandingsAndNewsAsTextInTheGamesColours) {
  for (int width : {1024, 375}) {
    SCOPED_TRACE("window " + std::to_string(width) + " px wide");
    const Seen seen = Measure(width);
    EXPECT_EQ(seen.width, std::to_string(width));
    for (const char* text :
         {"<B>&AMP;</B>", "2048", "ANN", "1234", "Man to Beat is <B>&AMP;</B> who has 2048 pts.",
          "<script>alert(1)</script>", "ANN killed off BOB on 12-30-2026", "Alpha BBS",
          "League Table: Test League", "Gamma & Sons <BBS>", "The Beta Board"})
      EXPECT_NE(seen.text.find(text), std::string::npos) << text << " not in\n" << seen.text;
    // No stored text became an element.
    EXPECT_EQ(seen.markup, "b 0, script 0");
    EXPECT_EQ(seen.overflow, "none");
    EXPECT_EQ(seen.colours,
              "top-1-name rgb(255, 255, 255)\n"   // bright white
              "top-1-points rgb(255, 255, 85)\n"  // yellow
              "news-1-date rgb(0, 170, 0)");      // green
  }
}

// HTML Tidy (an HTML5 checker of its own, apart from the browser) finds
// nothing to warn about in the page.
TEST(BulletinPage, IsValidHtml5) {
  const std::string cmd = "tidy -q -e '" + kPage.string() + "' 2>&1";
  std::string said;
  int status = -1;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) said.append(buf, n);
    status = ::pclose(p);
  }
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said, "");
}

TEST(BulletinPage, IsPhotographedAtADesksWidthAndAPhones) {
  for (int width : {1024, 375}) {
    const fs::path shot =
        fs::path(VORREL_BINARY_DIR) / ("bulletins-" + std::to_string(width) + ".png");
    fs::remove(shot);
    Chromium("file://" + kPage.string(), width, 1800, "--screenshot=" + shot.string());
    ASSERT_TRUE(fs::exists(shot)) << shot;
    EXPECT_EQ(Slurp(shot).substr(0, 8), "\x89PNG\r\n\x1a\n");
  }
}

}  // namespace
