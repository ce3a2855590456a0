#include "app/serve.h"

#include <mutex>
#include <thread>

#include "app/terminal.h"
#include "catalogue/pid_file.h"
#include "platform/process.h"
#include "platform/stop.h"

namespace app {
namespace {

// The site's lists, fetched during the first scan and again at each later scan until one fetch
// succeeds; from then on the same lists serve for the life of the process.
struct ListsCell {
  std::mutex mu;
  std::optional<catalogue::OSLists> lists;
};

std::string portList(const std::vector<uint16_t>& ports) {
  std::string out = "[";
  for (size_t i = 0; i < ports.size(); ++i) {
    if (i > 0) out += ' ';
    out += std::to_string(ports[i]);
  }
  return out + "]";
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

// Where the loop's lines go: every line to the log (when there is one), and the few the terminal
// shows to it (TerminalLines decides which, and says the waiting line once).
class LoopLines {
 public:
  LoopLines(const app& a, const ServeSeams& seams)
      : log_(a.log), tell_(seams.tell), terminal_(seams.terminal && seams.tell, seams.logFile) {}

  void Log(const std::string& line) const {
    if (log_) log_->Log(line);
  }
  void Tell(TerminalEvent event, uint16_t port) {
    if (auto line = terminal_.LineFor(event, port)) tell_(*line);
  }

 private:
  std::shared_ptr<Logger> log_;
  std::function<void(const std::string&)> tell_;
  TerminalLines terminal_;
};

// The Helper a scan offers its early list to: made after the options that hold the scan, so
// the scan reaches it through this cell, set once the Helper is made.
struct HelperCell {
  std::mutex mu;
  std::weak_ptr<service::Helper> helper;

  void offer(service::EarlyList early) {
    std::shared_ptr<service::Helper> to;
    {
      std::lock_guard lock(mu);
      to = helper.lock();
    }
    if (to) to->scans().Offer(std::move(early));
  }
};

// The options the service is made with: the scan (through the site's lists on Windows), the
// origins and version it answers with, and the operations that log what the pages took.
service::Options serviceOptions(const app& a, const ServeSeams& seams,
                                const std::shared_ptr<HelperCell>& made) {
  auto cell = std::make_shared<ListsCell>();
  auto handOuts = NewBatch(a.log, seams.timer);

  service::Options options;
  // The scan operation. The lists are copied out under the cell's lock; only one scan runs at a
  // time, so no other scan fills the cell meanwhile.
  options.Scan = [cell, made, env = a.env, site = a.site, siteLists = seams.siteLists,
                  scan = seams.scan] {
    std::optional<catalogue::OSLists> lists;
    if (catalogue::IsWindows(env)) {
      std::lock_guard lock(cell->mu);
      if (!cell->lists) cell->lists = siteLists(site);
      lists = cell->lists;
    }
    return scan(env, lists, [made](service::EarlyList early) { made->offer(std::move(early)); });
  };
  options.Listed = seams.listed;
  options.Origins = a.origins;
  options.Version = std::string(version);
  options.Kind = std::string(service::kAppKind);
  options.Background = true;
  // The hand-out operation, called from the request tasks. A line per list answer: written with
  // the others of the moment rather than one write each (Logger::LogSoon).
  options.Log = [log = a.log, handOuts](const service::HandOut& handOut) {
    if (handOut.Kind == service::HandOutKind::List) {
      if (log)
        log->LogSoon("The page read the list of installed fonts (" +
                     std::to_string(handOut.Families) + " families).");
    } else if (handOut.Face) {
      handOuts->add(service::WordOf(handOut.Kind), FaceName(*handOut.Face));
    }
  };
  // The HTTP server's own failures (a connection that threw), each logged once.
  options.LogLine = [log = a.log](const std::string& line) {
    if (log) log->Log(line);
  };
  return options;
}

// How the port loop ended: a port claimed, another instance of the app found on a port, or
// neither (the stop came while waiting).
struct PortOutcome {
  std::optional<Claim> claim;
  std::optional<int> appOnPort;
};

// The port loop: listens until a port is claimed, waiting between tries while every port is
// held; each waiting line is logged once per change of situation.
PortOutcome claimPort(platform::StopToken stop, const app& a, const ServeSeams& seams,
                      LoopLines& lines) {
  std::string lastLine;
  while (true) {
    Claimed got = seams.listen(a.ports);
    if (auto* c = std::get_if<Claim>(&got)) return {.claim = std::move(*c)};
    std::string line;
    if (auto* hello = std::get_if<service::Hello>(&got)) {
      if (hello->Kind == service::kAppKind) return {.appOnPort = hello->Port};
      line = "Another Morvanta helper runs on port " + std::to_string(hello->Port) +
             ", probably in a Terminal window: this one starts once it stops.";
    } else {
      line = "Ports " + portList(a.ports) +
             " are taken by other programs: trying again every 15 seconds.";
    }
    if (line != lastLine) lines.Log(line);
    lastLine = line;
    lines.Tell(TerminalEvent::Waiting, 0);
    if (seams.wait(stop, seams.retry)) return {};
  }
}

// The start lines, once the first scan's list body is made and the service listens on port.
void logStart(const LoopLines& lines, const service::Body& body, uint16_t port,
              const std::vector<std::string>& origins) {
  size_t faces = 0;
  for (const auto& family : body.Families) faces += family.Faces.size();
  lines.Log("Started (version " + std::string(version) + "): " +
            std::to_string(body.Families.size()) + " font families (" + std::to_string(faces) +
            " fonts) found, read through " + ReadThrough(body.ReadFrom) + ".");
  lines.Log("Listening on port " + std::to_string(port) + ", for pages of " +
            joined(origins, ", ") + ".");
}

}  // namespace

std::optional<std::string> PidPathOf(const app& a) {
  if (!a.data) return std::nullopt;
  return catalogue::PidFileIn(a.env, *a.data);
}

std::string ReadThrough(catalogue::ReadFrom readFrom) {
  switch (readFrom) {
    case catalogue::ReadFrom::Registry:
      return "the font folders and the registry of Windows";
    case catalogue::ReadFrom::CoreText:
      return "Core Text: the list programs and browsers on this Mac see";
    case catalogue::ReadFrom::Fontconfig:
      return "fontconfig";
    case catalogue::ReadFrom::Folders:
      return "the font folders";
  }
  return "the font folders";
}

bool WaitOrStop(platform::StopToken stop, std::chrono::milliseconds delay) {
  return stop.WaitFor(delay);
}

void serveUntil(platform::StopToken stop, const app& a, bool open, const std::string& fontsPage,
                const ServeSeams& seams) {
  // Without a data folder there is no pid file: nothing is written under the working folder.
  // The file goes when the loop returns, while it still names this process.
  catalogue::PidFileOwner pidFile(PidPathOf(a),
                                  static_cast<uint32_t>(platform::CurrentProcessID()));
  LoopLines lines(a, seams);
  auto made = std::make_shared<HelperCell>();
  auto helper = seams.newHelper(serviceOptions(a, seams, made));
  {
    std::lock_guard lock(made->mu);
    made->helper = helper;
  }

  PortOutcome got = claimPort(stop, a, seams, lines);
  if (got.appOnPort) {
    lines.Log("Morvanta Helper runs already (port " + std::to_string(*got.appOnPort) +
              "): this one stops.");
    lines.Tell(TerminalEvent::RunsAlready, static_cast<uint16_t>(*got.appOnPort));
    if (open) seams.openURL(fontsPage);
    pidFile.Restore();
    return;
  }
  if (!got.claim) return;
  Claim& claim = *got.claim;

  // Detached: the process ends as soon as this loop returns, without waiting for the server's
  // grace, so nothing joins this thread.
  std::thread(claim.serve, helper, stop).detach();

  logStart(lines, *seams.ready(helper), claim.port, a.origins);
  lines.Tell(TerminalEvent::Listening, claim.port);
  if (open) seams.openURL(fontsPage);

  stop.Wait();
  lines.Log("Stopped.");
}

}  // namespace app
