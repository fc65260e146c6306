#include "devserver/service.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "devserver/save_format.h"
#include "platform/digest.h"

namespace devserver {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A career is matched on save_id, date_created and created_on_build together; each checkpoint is
// an (in-game date, game seconds) pair and is kept at most once per career.
struct StoredCareer {
  std::uint64_t save_id = 0;
  std::string date_created;
  std::uint64_t created_on_build = 0;
  std::vector<std::pair<std::string, std::uint64_t>> checkpoints;
};

// Any of the tokens authenticates the account in user_of. email_verified defaults to true, so an
// account created on the fly through accounts_[name] counts as verified.
struct AccountState {
  std::vector<std::string> tokens;
  bool email_verified = true;
  std::vector<StoredCareer> careers;
};

// What the app sent to be read for one save, told apart by the size and time it gives.
struct Traffic {
  // Counted for every parse request whose size and file_mtime are plain decimals, including the
  // ones that are then refused with 429, 403, 422 or 400.
  std::uint64_t requests = 0;
  std::uint64_t received = 0;  // request body bytes
};

// A pending device-code login. The app polls with device_code, and the user types user_code on the
// /device page. A poll that finds the entry allowed, denied or expired removes it.
struct Device {
  std::string device_code;
  std::string user_code;
  std::string device_name;
  // Compared with the steady clock by device_poll and device_answer.
  Clock::time_point expires;
  std::optional<std::string> token;  // set when the user clicked Allow
  bool denied = false;
};

// What one request did, for the log line written after it.
thread_local std::string request_note;

// One generator, seeded once, is shared by every request thread, so the mutex serialises its use.
// Each loop step adds exactly one digit, so the result has exactly `digits` characters.
std::string random_hex(std::size_t digits) {
  static std::mutex m;
  static std::random_device device;
  static std::mt19937_64 rng(device());
  std::lock_guard lock(m);
  std::string out;
  while (out.size() < digits)
    out += "0123456789abcdef"[rng() % 16];
  return out;
}

// Maps the character code of each of the first eight hex digits, modulo 20, into the consonant
// alphabet and puts a dash after the fourth. For example, '0' is 48, and 48 % 20 = 8 picks 'L';
// 'a' is 97, and 97 % 20 = 17 picks 'W'.
std::string user_code() {
  const std::string hex = random_hex(16);
  std::string code;
  for (int i = 0; i < 8; ++i) {
    code += "BCDFGHJKLMNPQRSTVWXZ"[static_cast<unsigned char>(hex[i]) % 20];
    if (i == 3) code += '-';
  }
  return code;
}

// Accepts digits only, with no sign, spaces or empty text; leading zeros are allowed. The 19-digit
// cap keeps v below 10^19, which fits in 64 bits, so the loop cannot overflow.
std::optional<std::uint64_t> decimal(const std::string& text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// Escapes the characters that matter in element text and in double-quoted attribute values, which
// is how the pages here quote their attributes.
std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// The title goes into the page unescaped; callers pass fixed titles or escape the part that comes
// from the request.
void send_page(httplib::Response& res, int status, const std::string& title,
               const std::string& inner) {
  res.status = status;
  res.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
                      "</title></head><body><h1>" + title + "</h1>" + inner + "</body></html>",
                  "text/html; charset=utf-8");
}

// Every route handler takes mutex_ for its whole run. user_of, store and save expect the caller to
// hold it already.
class Service {
 public:
  // Loads the saved state first, then adds each configured account's token unless it is already
  // there, so a restart with the same options does not duplicate tokens. The merged state is then
  // written back.
  explicit Service(const Options& options) : options_(options), misbehave_(options.misbehave) {
    load();
    for (const Account& a : options.accounts) {
      auto& tokens = accounts_[a.username].tokens;
      if (std::find(tokens.begin(), tokens.end(), a.token) == tokens.end()) {
        tokens.push_back(a.token);
      }
    }
    save();
  }

  void set_base(std::string base) { base_ = std::move(base); }
  void routes(httplib::Server& server);

 private:
  // The token is whatever follows "Bearer ". Every token of every account is scanned. The
  // unauthorized switch makes every request fail even when the token is valid.
  std::optional<std::string> user_of(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    if (!header.starts_with("Bearer ") || misbehave_.unauthorized) return std::nullopt;
    const std::string token = header.substr(7);
    for (const auto& [name, account] : accounts_) {
      for (const auto& t : account.tokens) {
        if (t == token) return name;
      }
    }
    return std::nullopt;
  }

  void load();
  void save();
  void me(const httplib::Request& req, httplib::Response& res);
  void saves(const httplib::Request& req, httplib::Response& res);
  void parse(const httplib::Request& req, httplib::Response& res);
  json store(const std::string& user, const json& summary, bool personal, bool anonymous);
  void device_start(const httplib::Request& req, httplib::Response& res);
  void device_poll(const httplib::Request& req, httplib::Response& res);
  void device_page(const httplib::Request& req, httplib::Response& res);
  void device_answer(const httplib::Request& req, httplib::Response& res, bool allow);
  void latest(httplib::Response& res);
  void download(const httplib::Request& req, httplib::Response& res);
  void control(const httplib::Request& req, httplib::Response& res);
  bool redirected(const httplib::Request& req, httplib::Response& res);
  void cut_short(const httplib::Request& req, httplib::Response& res);
  json state_json(bool with_tokens) const;
  json traffic_json() const;

  Options options_;
  // Set once the port is known after binding; it prefixes every absolute URL in replies.
  std::string base_;
  std::mutex mutex_;  // guards everything below
  // Starts as a copy of the configured switches. /_control/misbehave changes it, and parse and
  // cut_short count its rate_limit, drop and truncate values down.
  Misbehaviour misbehave_;
  std::map<std::string, AccountState> accounts_;
  std::vector<Device> devices_;
  // Number of anonymous contributions stored by full-mode parses.
  std::uint64_t community_ = 0;
  // Keyed by (size, file_mtime), so repeated reads of the same save add to one entry.
  std::map<std::pair<std::uint64_t, std::uint64_t>, Traffic> traffic_;  // by size and time
};

// std::map iterates its keys in order, so entries come out sorted by size and then by time.
json Service::traffic_json() const {
  json list = json::array();
  for (const auto& [stamp, t] : traffic_) {
    list.push_back({{"size", stamp.first},
                    {"file_mtime", stamp.second},
                    {"requests", t.requests},
                    {"received", t.received}});
  }
  return list;
}

// with_tokens is true only for state.json and /_control/state; replies to API clients leave out
// tokens and device codes. Checkpoints are written as [date, seconds] arrays, the form load reads
// back with p[0] and p[1].
json Service::state_json(bool with_tokens) const {
  json accounts = json::object();
  for (const auto& [name, a] : accounts_) {
    json careers = json::array();
    for (const auto& c : a.careers) {
      json checkpoints = json::array();
      for (const auto& [date, seconds] : c.checkpoints)
        checkpoints.push_back({date, seconds});
      careers.push_back({{"save_id", c.save_id},
                         {"date_created", c.date_created},
                         {"created_on_build", c.created_on_build},
                         {"checkpoints", checkpoints}});
    }
    accounts[name] = {{"email_verified", a.email_verified}, {"careers", careers}};
    if (with_tokens) accounts[name]["tokens"] = a.tokens;
  }
  json devices = json::array();
  for (const auto& d : devices_) {
    devices.push_back({{"user_code", d.user_code},
                       {"device_name", d.device_name},
                       {"allowed", d.token.has_value()},
                       {"denied", d.denied}});
    if (with_tokens) devices.back()["device_code"] = d.device_code;
  }
  return {{"accounts", accounts}, {"community_contributions", community_}, {"devices", devices}};
}

// Does nothing when there is no data folder, no state.json, or text that does not parse. Parsing
// with exceptions off yields a discarded value, which fails is_object. Missing fields take
// defaults, but a checkpoint that is not a [string, number] array makes get throw.
void Service::load() {
  if (options_.data.empty()) return;
  std::ifstream in(options_.data / "state.json");
  if (!in) return;
  const json state = json::parse(in, nullptr, false);
  if (!state.is_object()) return;
  community_ = state.value("community_contributions", std::uint64_t{0});
  // Kept in a variable: iterating the items of the temporary would outlive it.
  const json accounts = state.value("accounts", json::object());
  for (const auto& [name, a] : accounts.items()) {
    // Entries merge into accounts_; the constructor calls load before adding the configured
    // accounts.
    AccountState& account = accounts_[name];
    account.email_verified = a.value("email_verified", true);
    account.tokens = a.value("tokens", std::vector<std::string>{});
    for (const json& c : a.value("careers", json::array())) {
      StoredCareer career{c.value("save_id", std::uint64_t{0}),
                          c.value("date_created", ""),
                          c.value("created_on_build", std::uint64_t{0}),
                          {}};
      for (const json& p : c.value("checkpoints", json::array())) {
        career.checkpoints.emplace_back(p[0].get<std::string>(), p[1].get<std::uint64_t>());
      }
      account.careers.push_back(std::move(career));
    }
  }
}

// Writes a temporary file and renames it over state.json, so the file is replaced as a whole
// rather than rewritten in place.
void Service::save() {
  if (options_.data.empty()) return;
  std::filesystem::create_directories(options_.data);
  const auto temp = options_.data / "state.json.tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << state_json(true).dump(2);
  }
  std::filesystem::rename(temp, options_.data / "state.json");
}

// Reports email_verified as false when the stored flag is false or the email_unverified switch is
// on. The oversized switch makes the body larger than 11 MiB.
void Service::me(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  const auto user = user_of(req);
  if (!user) return send_json(res, 401, {{"error", "unauthorized"}});
  json body = {{"username", *user},
               {"profile_url", base_ + "/u/" + *user},
               {"email_verified", accounts_[*user].email_verified && !misbehave_.email_unverified}};
  if (misbehave_.oversized) body["padding"] = std::string(11 * 1024 * 1024, 'x');
  send_json(res, 200, body);
}

// Returns the caller's careers in the form state_json(false) gives them. The oversized switch
// appends an extra element that is not a career.
void Service::saves(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  const auto user = user_of(req);
  if (!user) return send_json(res, 401, {{"error", "unauthorized"}});
  json careers = state_json(false)["accounts"][*user]["careers"];
  if (misbehave_.oversized) {
    careers.push_back({{"padding", std::string(11 * 1024 * 1024, 'x')}});
  }
  send_json(res, 200, careers);
}

// Personal storing finds the career by its three identifying fields or appends a new one, then
// appends the (ingame_date, game_time_seconds) checkpoint if it is not already there. Parsing the
// same save twice in full mode therefore answers "unchanged": true the second time. Anonymous
// storing only increments the counter. State is written even when neither flag is set.
json Service::store(const std::string& user, const json& summary, bool personal, bool anonymous) {
  json stored = {{"personal", {{"stored", false}}}, {"anonymous", {{"stored", false}}}};
  if (personal) {
    AccountState& account = accounts_[user];
    const auto save_id = summary.value("save_id", std::uint64_t{0});
    const auto created = summary.value("date_created", std::string());
    const auto build = summary.value("created_on_build", std::uint64_t{0});
    const auto checkpoint = std::make_pair(summary.value("ingame_date", std::string()),
                                           summary.value("game_time_seconds", std::uint64_t{0}));
    auto career = std::find_if(account.careers.begin(), account.careers.end(), [&](auto& c) {
      return c.save_id == save_id && c.date_created == created && c.created_on_build == build;
    });
    if (career == account.careers.end()) {
      account.careers.push_back({save_id, created, build, {}});
      // push_back may reallocate and invalidate the iterator from find_if, so the iterator is
      // taken again from the new last element.
      career = account.careers.end() - 1;
    }
    const bool unchanged = std::find(career->checkpoints.begin(), career->checkpoints.end(),
                                     checkpoint) != career->checkpoints.end();
    if (!unchanged) career->checkpoints.push_back(checkpoint);
    stored["personal"] = {{"stored", true}, {"unchanged", unchanged}};
  }
  if (anonymous) {
    ++community_;
    stored["anonymous"] = {{"stored", true}};
  }
  save();
  return stored;
}

// Steps run in a fixed order: traffic is counted first, then the rate_limit, email and unsupported
// checks refuse the request, and only then are the fields validated. Fields come from a multipart
// form: size, file_mtime, mode, tail, and starts[i] with chunks[i] numbered from 0. need_tail and
// need_ranges are answered with 200 so the client can send again with more bytes.
void Service::parse(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  const auto user = user_of(req);
  if (!user) return send_json(res, 401, {{"error", "unauthorized"}});
  // A missing form field reads as empty content.
  const auto field = [&](const std::string& name) { return req.get_file_value(name).content; };
  const auto size = decimal(field("size"));
  const auto mtime = decimal(field("file_mtime"));
  if (size && mtime) {
    Traffic& traffic = traffic_[{*size, *mtime}];
    ++traffic.requests;
    // A missing or non-numeric Content-Length counts as 0. The count covers the whole multipart
    // body, boundaries included.
    traffic.received += decimal(req.get_header_value("Content-Length")).value_or(0);
  }
  // Counts down by one per parse request. With rate_limit 2, the next two requests get 429, and
  // Retry-After is sent only when a value is set.
  if (misbehave_.rate_limit > 0) {
    --misbehave_.rate_limit;
    if (misbehave_.retry_after) res.set_header("Retry-After", *misbehave_.retry_after);
    return send_json(res, 429, {{"error", "rate_limited"}});
  }
  if (misbehave_.email_unverified || !accounts_[*user].email_verified) {
    return send_json(res, 403, {{"error", "email_not_verified"}});
  }
  if (misbehave_.unsupported) return send_json(res, 422, {{"error", "unsupported_save"}});

  const std::string mode = field("mode");
  // The tail must be present as a field but may be empty; mode picks between reading only
  // (summary) and reading and storing (full).
  if (!size || !mtime || (mode != "summary" && mode != "full") || !req.has_file("tail")) {
    return send_json(res, 400, {{"error", "bad_request"}});
  }
  Pieces pieces;
  pieces.size = *size;
  pieces.tail = field("tail");
  std::uint64_t chunk_bytes = 0;
  // Stops at the first missing starts[i]. A start given without its chunks[i] yields an empty
  // chunk.
  for (int i = 0; req.has_file("starts[" + std::to_string(i) + "]"); ++i) {
    const auto start = decimal(field("starts[" + std::to_string(i) + "]"));
    if (!start) return send_json(res, 400, {{"error", "bad_request"}});
    pieces.chunks.emplace_back(*start, field("chunks[" + std::to_string(i) + "]"));
    chunk_bytes += pieces.chunks.back().second.size();
  }
  request_note = "mode=" + mode + " tail=" + std::to_string(pieces.tail.size()) +
                 " chunks=" + std::to_string(pieces.chunks.size()) +
                 " chunk_bytes=" + std::to_string(chunk_bytes);

  const Reading reading = read_save(pieces);
  if (const auto* need = std::get_if<reading::NeedTail>(&reading)) {
    request_note += " -> need_tail " + std::to_string(need->tail_bytes);
    return send_json(res, 200, {{"status", "need_tail"}, {"tail_bytes", need->tail_bytes}});
  }
  if (const auto* need = std::get_if<reading::NeedRanges>(&reading)) {
    json ranges = json::array();
    for (const auto& [a, b] : need->ranges)
      ranges.push_back({a, b});
    request_note += " -> need_ranges " + ranges.dump();
    return send_json(res, 200, {{"status", "need_ranges"}, {"ranges", ranges}});
  }
  if (const auto* bad = std::get_if<reading::Unreadable>(&reading)) {
    request_note += " -> unreadable: " + bad->why;
    return send_json(res, 422, {{"error", "unsupported_save"}, {"detail", bad->why}});
  }
  // Summary is the only alternative left, so std::get cannot throw here.
  const json& summary = std::get<reading::Summary>(reading).value;
  json reply = {{"status", "ok"}, {"result", summary}};
  // Storing happens only in full mode, and both store flags must be exactly "1".
  if (mode == "full") {
    reply["stored"] =
        store(*user, summary, field("store_personal") == "1", field("store_anonymous") == "1");
  }
  request_note += " -> ok";
  if (misbehave_.oversized) reply["padding"] = std::string(11 * 1024 * 1024, 'x');
  send_json(res, 200, reply);
}

// The body is optional: a missing or unparsable body gives an empty device name. The complete
// verification URI carries the user code, so the page can open with it filled in.
void Service::device_start(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  const json body = json::parse(req.body, nullptr, false);
  Device d;
  d.device_code = random_hex(32);
  d.user_code = user_code();
  d.device_name = body.is_object() ? body.value("device_name", std::string()) : std::string();
  d.expires = Clock::now() + std::chrono::seconds(options_.device_expires_in);
  devices_.push_back(d);
  request_note = "user_code=" + d.user_code;
  send_json(res, 200,
            {{"device_code", d.device_code},
             {"user_code", d.user_code},
             {"verification_uri", base_ + "/device"},
             {"verification_uri_complete", base_ + "/device?code=" + d.user_code},
             {"interval", options_.poll_interval},
             {"expires_in", options_.device_expires_in}});
}

// Answers 404 for an unknown code and 410 for a denied or expired one, removing that entry. It
// answers 202 while the user has not answered. Once the token is handed out with 200, the entry is
// removed, so polling again gives 404.
void Service::device_poll(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  const json body = json::parse(req.body, nullptr, false);
  const std::string code =
      body.is_object() ? body.value("device_code", std::string()) : std::string();
  auto it = std::find_if(devices_.begin(), devices_.end(),
                         [&](const Device& d) { return d.device_code == code; });
  if (it == devices_.end()) return send_json(res, 404, {{"error", "unknown_device_code"}});
  if (it->denied || Clock::now() > it->expires) {
    devices_.erase(it);
    return send_json(res, 410, {{"error", "expired_or_denied"}});
  }
  if (!it->token) return send_json(res, 202, {{"status", "authorization_pending"}});
  const std::string token = *it->token;
  devices_.erase(it);
  send_json(res, 200, {{"token", token}});
}

// Finds the device by user code only; expiry is checked when the form is answered, in
// device_answer.
void Service::device_page(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  const std::string code = req.get_param_value("code");
  auto it = std::find_if(devices_.begin(), devices_.end(),
                         [&](const Device& d) { return d.user_code == code; });
  if (it == devices_.end()) {
    return send_page(res, 404, "Unknown code", "<p>This code is unknown or has expired.</p>");
  }
  // The escaped code goes both into page text and into the hidden user_code fields of the two
  // forms.
  const std::string c = html_escape(code);
  send_page(res, 200, "Connect a device",
            "<p>Connect <b>" + html_escape(it->device_name) + "</b> with the code <b>" + c +
                "</b>?</p><form method=\"post\" action=\"/device/allow\">"
                "<input type=\"hidden\" name=\"user_code\" value=\"" +
                c +
                "\">"
                "<label>Account <input name=\"username\" value=\"player\"></label> "
                "<button type=\"submit\">Allow</button></form>"
                "<form method=\"post\" action=\"/device/deny\">"
                "<input type=\"hidden\" name=\"user_code\" value=\"" +
                c +
                "\">"
                "<button type=\"submit\">Deny</button></form>");
}

// Allow creates a token of "kst_" plus 40 hex digits, adds it to the named account (creating the
// account if it is new, which makes it verified by default) and parks it on the device for
// device_poll to hand out. Deny only marks the device, so the next poll gets 410. State is written
// only on allow.
void Service::device_answer(const httplib::Request& req, httplib::Response& res, bool allow) {
  std::lock_guard lock(mutex_);
  const std::string code = req.get_param_value("user_code");
  std::string username = req.get_param_value("username");
  if (username.empty()) username = "player";
  auto it = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) {
    return d.user_code == code && Clock::now() <= d.expires;
  });
  if (it == devices_.end()) {
    return send_page(res, 404, "Unknown code", "<p>This code is unknown or has expired.</p>");
  }
  if (!allow) {
    it->denied = true;
    return send_page(res, 200, "Denied", "<p>The device was not connected.</p>");
  }
  const std::string token = "kst_" + random_hex(40);
  accounts_[username].tokens.push_back(token);
  it->token = token;
  save();
  request_note = "user_code=" + code + " username=" + username;
  send_page(res, 200, "Device connected", "<p>You can close this page.</p>");
}

// The version and download page are always returned. A windows entry with URL and SHA-256 is added
// only when the installer file exists, and the whole file is read and hashed on every request. The
// data check keeps a relative "installers" path from being used when no data folder is set.
void Service::latest(httplib::Response& res) {
  std::lock_guard lock(mutex_);
  json body = {{"version", options_.latest_version}, {"page", base_ + "/download"}};
  const std::string name = "Kestrow-Setup-" + options_.latest_version + ".exe";
  std::ifstream in(options_.data / "installers" / name, std::ios::binary);
  if (!options_.data.empty() && in) {
    std::ostringstream bytes;
    bytes << in.rdbuf();
    body["windows"] = {{"url", base_ + "/downloads/" + name},
                       {"sha256", platform::sha256_hex(bytes.str())}};
  }
  send_json(res, 200, body);
}

// Takes no lock because it reads only options_, which never changes after construction. Names
// containing '/' or ".." get 404, so only files directly inside installers are served.
void Service::download(const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.matches[1];
  if (options_.data.empty() || name.empty() || name.find('/') != std::string::npos ||
      name.find("..") != std::string::npos) {
    res.status = 404;
    return;
  }
  std::ifstream in(options_.data / "installers" / name, std::ios::binary);
  if (!in) {
    res.status = 404;
    return;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  res.set_content(bytes.str(), "application/octet-stream");
}

// Both control routes land here and are told apart by path. For /_control/account, the named
// account is created if needed, a given token is appended even if it is already present, and
// email_verified changes only when the key is present. For misbehave, each switch changes only
// when its key is present.
void Service::control(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  const json body = json::parse(req.body, nullptr, false);
  if (!body.is_object()) return send_json(res, 400, {{"error", "bad_request"}});
  if (req.path == "/_control/account") {
    const std::string name = body.value("username", std::string());
    if (name.empty()) return send_json(res, 400, {{"error", "bad_request"}});
    AccountState& account = accounts_[name];
    if (body.contains("token")) account.tokens.push_back(body.value("token", std::string()));
    account.email_verified = body.value("email_verified", account.email_verified);
    save();
    return send_json(res, 200, state_json(false));
  }
  Misbehaviour& m = misbehave_;
  m.rate_limit = body.value("rate_limit", m.rate_limit);
  if (body.contains("retry_after")) {
    // A string sets Retry-After; any other value, null for example, clears it.
    m.retry_after = body["retry_after"].is_string()
                        ? std::optional<std::string>(body["retry_after"].get<std::string>())
                        : std::nullopt;
  }
  m.unauthorized = body.value("unauthorized", m.unauthorized);
  m.email_unverified = body.value("email_unverified", m.email_unverified);
  m.unsupported = body.value("unsupported", m.unsupported);
  m.slow_ms = body.value("slow_ms", m.slow_ms);
  m.oversized = body.value("oversized", m.oversized);
  m.drop = body.value("drop", m.drop);
  m.truncate = body.value("truncate", m.truncate);
  m.redirect = body.value("redirect", m.redirect);
  send_json(res, 200, {{"ok", true}});
}

bool is_api(const httplib::Request& req) {
  return req.path.starts_with("/api/");
}

// 307 keeps the method and body. Location is the redirect prefix plus the path, without any query
// string. Only API paths are redirected.
bool Service::redirected(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  if (misbehave_.redirect.empty() || !is_api(req)) return false;
  request_note = "-> redirected";
  res.status = 307;
  res.set_header("Location", misbehave_.redirect + req.path);
  return true;
}

// Sends the head of the reply as it is, then only part of its body (nothing for a drop), and
// closes the connection: the client sees a reply that ends early.
void Service::cut_short(const httplib::Request& req, httplib::Response& res) {
  // Runs after every routed request and touches only API replies that have a body. Pending drops
  // are used up before truncations. Truncation keeps half the body, so a 1000-byte reply sends 500
  // bytes.
  std::size_t keep = 0;
  {
    std::lock_guard lock(mutex_);
    if (!is_api(req) || res.body.empty()) return;
    if (misbehave_.drop > 0) {
      --misbehave_.drop;
      request_note += " -> dropped";
    } else if (misbehave_.truncate > 0) {
      --misbehave_.truncate;
      keep = res.body.size() / 2;
      request_note += " -> truncated";
    } else {
      return;
    }
  }
  // Shared ownership lets httplib copy the provider and still have the body after this function
  // returns.
  auto body = std::make_shared<std::string>(std::move(res.body));
  const std::string type = res.get_header_value("Content-Type");
  res.body.clear();
  // set_content_provider adds its own Content-Type header, so the old one is removed to avoid
  // sending two.
  res.headers.erase("Content-Type");
  // The declared length is the full body, but returning false after writing `keep` bytes ends the
  // transfer. The client therefore gets fewer bytes than Content-Length promised.
  res.set_content_provider(body->size(), type,
                           [body, keep](std::size_t, std::size_t, httplib::DataSink& sink) {
                             if (keep > 0) sink.write(body->data(), keep);
                             return false;
                           });
}

void Service::routes(httplib::Server& server) {
  // The delay sleeps outside the lock, so one slow request does not hold up the others. Only
  // redirected requests are marked handled; the rest go on to routing.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    request_note.clear();
    int slow = 0;
    if (!req.path.starts_with("/_control/")) {  // the switches themselves always answer at once
      std::lock_guard lock(mutex_);
      slow = misbehave_.slow_ms;
    }
    if (slow > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    return redirected(req, res) ? httplib::Server::HandlerResponse::Handled
                                : httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_post_routing_handler([this](const auto& req, auto& res) { cut_short(req, res); });
  server.Get("/api/v1/me", [this](const auto& req, auto& res) { me(req, res); });
  server.Get("/api/v1/saves", [this](const auto& req, auto& res) { saves(req, res); });
  server.Post("/api/v1/saves/parse", [this](const auto& req, auto& res) { parse(req, res); });
  server.Post("/api/v1/device/start",
              [this](const auto& req, auto& res) { device_start(req, res); });
  server.Post("/api/v1/device/poll", [this](const auto& req, auto& res) { device_poll(req, res); });
  server.Get("/api/v1/app/latest", [this](const auto&, auto& res) { latest(res); });
  server.Get("/downloads/(.+)", [this](const auto& req, auto& res) { download(req, res); });
  server.Get("/device", [this](const auto& req, auto& res) { device_page(req, res); });
  server.Post("/device/allow",
              [this](const auto& req, auto& res) { device_answer(req, res, true); });
  server.Post("/device/deny",
              [this](const auto& req, auto& res) { device_answer(req, res, false); });
  server.Post("/_control/misbehave", [this](const auto& req, auto& res) { control(req, res); });
  server.Post("/_control/account", [this](const auto& req, auto& res) { control(req, res); });
  server.Get("/_control/state", [this](const auto&, auto& res) {
    std::lock_guard lock(mutex_);
    json state = state_json(true);
    state["parse_traffic"] = traffic_json();
    send_json(res, 200, state);
  });
  // Takes a whole file as a stand-in for uploading saves whole, counting and dropping the bytes.
  server.Post("/api/v1/upload", [](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& read) {
    std::uint64_t received = 0;
    const auto count = [&](const char*, size_t n) {
      received += n;
      return true;
    };
    if (req.is_multipart_form_data()) {
      read([](const httplib::MultipartFormData&) { return true; }, count);
    } else {
      read(count);
    }
    request_note = "content_bytes=" + std::to_string(received);
    send_json(res, 200, {{"received", received}});
  });
  for (const char* page : {"/register", "/privacy", "/download"}) {
    server.Get(page, [page](const auto&, auto& res) {
      // page + 1 skips the leading slash, so "/privacy" gives the title word "privacy".
      send_page(res, 200, std::string("Kestrow ") + (page + 1), "<p>A stand-in page.</p>");
    });
  }
  server.Get("/u/([^/]+)", [](const httplib::Request& req, httplib::Response& res) {
    // The name comes from the URL, so it is escaped before going into the page.
    send_page(res, 200, "Profile of " + html_escape(req.matches[1]), "<p>Career cards.</p>");
  });
}

}  // namespace

namespace {

// Writes one line per request to the log.
void install_logger(httplib::Server& server, std::FILE* log, std::mutex& log_mutex) {
  // "received" is the request's Content-Length header, or 0 without one. "sent" is the response
  // body size, which is 0 for dropped or truncated replies because cut_short moved the body out.
  // log_mutex keeps lines from different worker threads apart, and each line is flushed at once.
  server.set_logger([log, &log_mutex](const httplib::Request& req, const httplib::Response& res) {
    const std::string length = req.get_header_value("Content-Length");
    std::lock_guard lock(log_mutex);
    std::fprintf(log, "%s %s %d received=%s sent=%zu %s\n", req.method.c_str(), req.path.c_str(),
                 res.status, length.empty() ? "0" : length.c_str(), res.body.size(),
                 request_note.c_str());
    std::fflush(log);
  });
}

// Listens on loopback only and accepts request bodies up to 320 MiB. Port 0 asks for any free
// port. The result is the bound port, or 0 or below on failure, which callers check with <= 0.
int bind(httplib::Server& server, int port) {
  server.set_payload_max_length(std::size_t{320} * 1024 * 1024);
  server.set_tcp_nodelay(true);  // a reply's head and body go out at once, not 40 ms apart
  if (port == 0) return server.bind_to_any_port("127.0.0.1");
  return server.bind_to_port("127.0.0.1", port) ? port : 0;
}

}  // namespace

// Members are destroyed in reverse order, so the server goes before the service its handlers call
// into. ~Impl closes the log while the server, already stopped by ~RunningService, still exists.
struct RunningService::Impl {
  Service service;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::FILE* log = nullptr;
  std::mutex log_mutex;
  explicit Impl(const Options& options) : service(options) {}
  ~Impl() {
    if (log != nullptr) std::fclose(log);
  }
};

// If the log cannot be opened, the service simply runs without one. If binding fails, the port
// stays 0 and no thread starts. The base URL is set before listening, and the constructor waits
// until the server runs so callers can connect as soon as it returns.
RunningService::RunningService(const Options& options) : impl_(std::make_unique<Impl>(options)) {
  impl_->service.routes(impl_->server);
  if (!options.log.empty()) impl_->log = std::fopen(options.log.string().c_str(), "a");
  if (impl_->log != nullptr) install_logger(impl_->server, impl_->log, impl_->log_mutex);
  impl_->port = bind(impl_->server, options.port);
  if (impl_->port <= 0) {
    impl_->port = 0;
    return;
  }
  impl_->service.set_base("http://127.0.0.1:" + std::to_string(impl_->port));
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running())
    std::this_thread::yield();
}

RunningService::~RunningService() {
  // Only a started server has a thread to stop and join.
  if (impl_->thread.joinable()) {
    impl_->server.stop();
    impl_->thread.join();
  }
}

int RunningService::port() const {
  return impl_->port;
}

// Logs to stdout unless a log file is given, and fails with 1 if that file cannot be opened or the
// port cannot be bound. It prints the bound port alone on one line and flushes it before serving,
// then blocks until the server stops.
int run_server(const Options& options) {
  std::FILE* log = stdout;
  if (!options.log.empty()) {
    log = std::fopen(options.log.string().c_str(), "a");
    if (log == nullptr) {
      std::cerr << "kestrow-devserver: cannot open the log " << options.log << "\n";
      return 1;
    }
  }
  Service service(options);
  httplib::Server server;
  service.routes(server);
  std::mutex log_mutex;
  install_logger(server, log, log_mutex);
  const int port = bind(server, options.port);
  if (port <= 0) {
    std::cerr << "kestrow-devserver: cannot listen on 127.0.0.1:" << options.port << "\n";
    return 1;
  }
  service.set_base("http://127.0.0.1:" + std::to_string(port));
  std::printf("%d\n", port);
  std::fflush(stdout);
  const bool ok = server.listen_after_bind();
  if (log != stdout) std::fclose(log);
  return ok ? 0 : 1;
}

}  // namespace devserver
