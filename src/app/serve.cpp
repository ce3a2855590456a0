#include "app/serve.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/terminal.h"
#include "catalogue/pid_file.h"
#include "platform/process.h"

namespace app {
namespace {

// The site's lists, fetched during the first scan and again at each later scan until one fetch
// succeeds; from then on the same lists serve for the life of the process.
struct listsCell {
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

}  // namespace

std::optional<std::string> pidPath(const app& a) {
  if (!a.data) return std::nullopt;
  return catalogue::PidFileIn(a.env, *a.data);
}

std::string readThrough(catalogue::ReadFrom readFrom) {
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

bool waitOrStop(std::stop_token stop, std::chrono::milliseconds delay) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  cv.wait_for(lock, stop, delay, [] { return false; });
  return stop.stop_requested();
}

void serveUntil(std::stop_token stop, const app& a, bool open, const std::string& fontsPage,
                const ServeSeams& seams) {
  // Without a data folder there is no pid file: nothing is written under the working folder.
  // The file goes when the loop returns, while it still names this process.
  catalogue::PidFileOwner pidFile(pidPath(a), static_cast<uint32_t>(platform::CurrentProcessID()));
  TerminalLines terminal(seams.terminal && seams.tell, seams.logFile);
  auto tell = [&](TerminalEvent event, uint16_t port) {
    if (auto line = terminal.LineFor(event, port)) seams.tell(*line);
  };

  auto cell = std::make_shared<listsCell>();
  auto handOuts = newBatch(a.log, seams.timer);

  service::Options options;
  // The scan operation. The lists are copied out under the cell's lock; only one scan runs at a
  // time, so no other scan fills the cell meanwhile.
  options.Scan = [cell, env = a.env, site = a.site, siteLists = seams.siteLists,
                  scan = seams.scan] {
    std::optional<catalogue::OSLists> lists;
    if (env.OS == catalogue::OS::Windows) {
      std::lock_guard lock(cell->mu);
      if (!cell->lists) cell->lists = siteLists(site);
      lists = cell->lists;
    }
    return scan(env, lists);
  };
  options.Origins = a.origins;
  options.Version = std::string(version);
  options.Kind = std::string(service::kAppKind);
  options.Background = true;
  // The hand-out operation, called from the request tasks.
  options.Log = [log = a.log, handOuts](const service::HandOut& handOut) {
    if (handOut.Kind == service::HandOutKind::List) {
      if (log)
        log->Log("The page read the list of installed fonts (" + std::to_string(handOut.Families) +
                 " families).");
    } else if (handOut.Face) {
      handOuts->add(service::WordOf(handOut.Kind), faceName(*handOut.Face));
    }
  };
  // The HTTP server's own failures (a connection that threw), each logged once.
  options.LogLine = [log = a.log](const std::string& line) {
    if (log) log->Log(line);
  };
  auto helper = seams.newHelper(std::move(options));

  auto logLine = [&](const std::string& line) {
    if (a.log) a.log->Log(line);
  };

  // The port loop: each line is written once per change of situation.
  std::optional<Claim> claim;
  std::string lastLine;
  while (!claim) {
    Claimed got = seams.listen(a.ports);
    if (auto* c = std::get_if<Claim>(&got)) {
      claim = std::move(*c);
      break;
    }
    std::string line;
    if (auto* hello = std::get_if<service::Hello>(&got)) {
      if (hello->Kind == service::kAppKind) {
        logLine("Morvanta Helper runs already (port " + std::to_string(hello->Port) +
                "): this one stops.");
        tell(TerminalEvent::RunsAlready, hello->Port);
        if (open) seams.openURL(fontsPage);
        pidFile.Restore();
        return;
      }
      line = "Another Morvanta helper runs on port " + std::to_string(hello->Port) +
             ", probably in a Terminal window: this one starts once it stops.";
    } else {
      line = "Ports " + portList(a.ports) +
             " are taken by other programs: trying again every 15 seconds.";
    }
    if (line != lastLine) logLine(line);
    lastLine = line;
    tell(TerminalEvent::Waiting, 0);
    if (seams.wait(stop, seams.retry)) return;
  }

  // Detached: the process ends as soon as this loop returns, without waiting for the server's
  // grace, so nothing joins this thread.
  std::thread(claim->serve, helper, stop).detach();

  const service::Body body = seams.ready(helper);
  size_t faces = 0;
  for (const auto& family : body.Families) faces += family.Faces.size();
  logLine("Started (version " + std::string(version) + "): " +
          std::to_string(body.Families.size()) + " font families (" + std::to_string(faces) +
          " fonts) found, read through " + readThrough(body.ReadFrom) + ".");
  logLine("Listening on port " + std::to_string(claim->port) + ", for pages of " +
          joined(a.origins, ", ") + ".");
  tell(TerminalEvent::Listening, claim->port);
  if (open) seams.openURL(fontsPage);

  std::mutex mu;
  std::condition_variable_any cv;
  {
    std::unique_lock lock(mu);
    cv.wait(lock, stop, [] { return false; });
  }
  logLine("Stopped.");
}

}  // namespace app
