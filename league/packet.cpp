#include "league/packet.h"

#include <charconv>

#include "league/hmac.h"
#include "machine/basic_text.h"

namespace league {
namespace {

constexpr char kMagic[] = "VORREL-LEAGUE";
constexpr char kSignature[] = "Signature\t";

std::vector<std::string_view> Split(std::string_view line, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t at = line.find(sep, start);
    out.push_back(line.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// A decimal number of at most `max`, digits only (no sign, no blanks).
template <typename T>
std::optional<T> Number(std::string_view text, T max) {
  const std::optional<uint64_t> value = machine::ParseDigits(text, 16);
  if (!value || *value > static_cast<uint64_t>(max)) return std::nullopt;
  return static_cast<T>(*value);
}

bool ValidTime(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SSZ
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (t.size() != kShape.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    if (kShape[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != kShape[i]) return false;
  }
  int month = (t[5] - '0') * 10 + (t[6] - '0');
  int day = (t[8] - '0') * 10 + (t[9] - '0');
  int hour = (t[11] - '0') * 10 + (t[12] - '0');
  int minute = (t[14] - '0') * 10 + (t[15] - '0');
  int second = (t[17] - '0') * 10 + (t[18] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 && minute < 60 &&
         second < 61;
}

// Reads the lines of a signed body one at a time.
class Lines {
 public:
  explicit Lines(std::string_view body) : rest_(body) {}
  std::optional<std::vector<std::string_view>> Next(std::string_view head, size_t fields) {
    if (rest_.empty()) return std::nullopt;
    size_t end = rest_.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> f = Split(rest_.substr(0, end), '\t');
    rest_.remove_prefix(end + 1);
    if (f.size() != fields || f[0] != head) return std::nullopt;
    return f;
  }
  bool Done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

PacketResult Reject(std::string reason) {
  return PacketResult{std::nullopt, std::move(reason)};
}

// The version a packet's first line names, or 0.
int VersionOf(std::string_view body) {
  if (body.starts_with(std::string(kMagic) + "\t1\n")) return kPacketVersion1;
  if (body.starts_with(std::string(kMagic) + "\t2\n")) return kPacketVersion2;
  return 0;
}

// The sender's id of a version 2 body (its third line), read only to name
// the key the signature is checked with; empty when it is not one.
std::string_view SenderId(std::string_view body) {
  for (int skip = 0; skip < 2; ++skip) {
    size_t end = body.find('\n');
    if (end == std::string_view::npos) return {};
    body.remove_prefix(end + 1);
  }
  if (!body.starts_with("From\t")) return {};
  body.remove_prefix(5);
  std::string_view id = body.substr(0, body.find_first_of("\t\n"));
  return ValidBbsId(id) ? id : std::string_view{};
}

PacketResult ReadBody(std::string_view body, std::string_view league, int version) {
  Lines lines(body);
  Packet p;
  p.Version = version;
  auto magic = lines.Next(kMagic, 2);
  if (!magic || (*magic)[1] != std::to_string(version)) return Reject("bad first line");
  auto name = lines.Next("League", 2);
  if (!name || !ValidLeagueName((*name)[1])) return Reject("bad league line");
  p.League = (*name)[1];
  if (p.League != league) return Reject("packet of another league");
  auto from = lines.Next("From", 3);
  if (!from || !ValidBbsId((*from)[1]) || !ValidText((*from)[2], kBbsNameWidth))
    return Reject("bad sender line");
  p.BbsId = (*from)[1];
  p.BbsName = (*from)[2];
  auto seq = lines.Next("Sequence", 2);
  std::optional<uint64_t> n = seq ? Number<uint64_t>((*seq)[1], kMaxSequence) : std::nullopt;
  if (!n || *n == 0) return Reject("bad sequence number");
  p.Sequence = *n;
  auto time = lines.Next("Time", 2);
  if (!time || !ValidTime((*time)[1])) return Reject("bad time");
  p.Time = (*time)[1];

  auto players = lines.Next("Players", 2);
  std::optional<size_t> count = players ? Number<size_t>((*players)[1], kMaxPlayers) : std::nullopt;
  if (!count) return Reject("bad player count");
  for (size_t i = 0; i < *count; ++i) {
    auto f = lines.Next("P", 4);
    std::optional<uint32_t> points = f ? Number<uint32_t>((*f)[1], kMaxPoints) : std::nullopt;
    if (!points || ((*f)[2] != "Y" && (*f)[2] != "N") || !ValidText((*f)[3], kPlayerNameWidth))
      return Reject("bad player line " + std::to_string(i + 1));
    p.Players.push_back(LeaguePlayer{std::string((*f)[3]), *points, (*f)[2] == "Y"});
  }
  auto news = lines.Next("Announcements", 2);
  count = news ? Number<size_t>((*news)[1], kMaxAnnouncements) : std::nullopt;
  if (!count) return Reject("bad announcement count");
  const size_t first = version == kPacketVersion1 ? 1 : 2;
  for (size_t i = 0; i < *count; ++i) {
    auto f = lines.Next("A", first + 3);
    if (!f || (version == kPacketVersion2 && !ValidAnnouncementId((*f)[1])) ||
        !ValidText((*f)[first], kLineWidth) || !ValidText((*f)[first + 1], kLineWidth, true) ||
        !ValidText((*f)[first + 2], kLineWidth, true))
      return Reject("bad announcement line " + std::to_string(i + 1));
    p.Announcements.push_back(Announcement{std::string((*f)[first]), std::string((*f)[first + 1]),
                                           std::string((*f)[first + 2]),
                                           first == 2 ? std::string((*f)[1]) : std::string()});
  }
  if (!lines.Done()) return Reject("unexpected lines after the announcements");
  return PacketResult{std::move(p), ""};
}

}  // namespace

bool ValidText(std::string_view text, size_t width, bool may_be_empty) {
  if (text.size() > width) return false;
  if (text.find_first_not_of(' ') == std::string_view::npos) return may_be_empty;
  return !machine::HasControlByte(text);
}

bool ValidBbsId(std::string_view id) {
  if (id.empty() || id.size() > kBbsIdWidth || id[0] == '.' || id[0] == '-') return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool ValidLeagueName(std::string_view name) {
  if (!ValidText(name, kLeagueNameWidth)) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) > 126) return false;
  return true;
}

std::string CleanText(std::string_view text, size_t width) {
  return machine::ControlsAsBlanks(text.substr(0, width));
}

bool ValidAnnouncementId(std::string_view id) {
  if (id.size() != kAnnouncementIdLength) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

namespace {

std::string Body(const Packet& p, int version) {
  std::string body;
  auto line = [&body](std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view f : fields) {
      if (!first) body += '\t';
      body += f;
      first = false;
    }
    body += '\n';
  };
  line({kMagic, std::to_string(version)});
  line({"League", CleanText(p.League, kLeagueNameWidth)});
  line({"From", p.BbsId, CleanText(p.BbsName, kBbsNameWidth)});
  line({"Sequence", std::to_string(p.Sequence)});
  line({"Time", p.Time});
  line({"Players", std::to_string(p.Players.size())});
  for (const LeaguePlayer& pl : p.Players)
    line({"P", std::to_string(pl.Points), pl.InMaze ? "Y" : "N",
          CleanText(pl.Name, kPlayerNameWidth)});
  line({"Announcements", std::to_string(p.Announcements.size())});
  for (const Announcement& a : p.Announcements) {
    if (version == kPacketVersion1)
      line({"A", CleanText(a.Line1, kLineWidth), CleanText(a.Line2, kLineWidth),
            CleanText(a.Line3, kLineWidth)});
    else
      line({"A", a.Id, CleanText(a.Line1, kLineWidth), CleanText(a.Line2, kLineWidth),
            CleanText(a.Line3, kLineWidth)});
  }
  return body;
}

}  // namespace

std::string EncodePacket(const Packet& p, std::string_view secret) {
  std::string body = Body(p, kPacketVersion1);
  return body + kSignature + HmacSha256Hex(secret, body) + "\n";
}

std::string EncodePacket(const Packet& p, const SigningKey& key) {
  std::string body = Body(p, kPacketVersion2);
  return body + kSignature + key.Sign(body) + "\n";
}

PacketResult ReadPacket(std::string_view bytes, std::string_view secret, std::string_view league) {
  return ReadPacket(bytes, Trust{secret, nullptr}, league);
}

PacketResult ReadPacket(std::string_view bytes, const Trust& trust, std::string_view league) {
  if (bytes.size() > kMaxPacketBytes)
    return Reject("larger than " + std::to_string(kMaxPacketBytes) + " bytes");
  if (bytes.empty() || bytes.back() != '\n') return Reject("truncated");
  // The signature is the last line; everything before it is signed.
  size_t last = bytes.rfind('\n', bytes.size() - 2);
  size_t sig_at = last == std::string_view::npos ? 0 : last + 1;
  std::string_view sig_line = bytes.substr(sig_at, bytes.size() - 1 - sig_at);
  if (sig_line.substr(0, sizeof kSignature - 1) != kSignature)
    return Reject("no signature (truncated?)");
  std::string_view body = bytes.substr(0, sig_at);
  std::string_view digest = sig_line.substr(sizeof kSignature - 1);
  const int version = VersionOf(body);
  if (version == kPacketVersion1) {
    if (trust.secret.empty())
      return Reject("a version 1 packet, and LEAGUE_SECRET is not set to check it");
    if (!SameDigest(digest, HmacSha256Hex(trust.secret, body)))
      return Reject("signature does not match (altered, or another secret)");
  } else if (version == kPacketVersion2) {
    std::string id(SenderId(body));
    if (id.empty()) return Reject("bad sender line");
    auto key = trust.keys ? trust.keys->find(id) : decltype(trust.keys->end()){};
    if (!trust.keys || key == trust.keys->end())
      return Reject("from " + id + ", which is not in the members file");
    if (!Verify(key->second, body, digest))
      return Reject("signature does not match " + id +
                    "'s key in the members file (altered, or signed by another BBS)");
  } else {
    return Reject("not a version 1 or 2 packet");
  }
  return ReadBody(body, league, version);
}

}  // namespace league
