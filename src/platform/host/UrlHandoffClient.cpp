#include "platform/host/UrlHandoffClient.h"

#include <cstring>

#include "platform/host/UrlHandoffBus.h"

#ifdef VEMBLE_HAVE_SDBUS
#include <systemd/sd-bus.h>
#endif

namespace vemble::plat::host {

EarlyHandoff EarlyHandoff::handOff(const std::vector<std::string>& urls) {
  EarlyHandoff result;
#ifdef VEMBLE_HAVE_SDBUS
  sd_bus* bus = nullptr;
  // No bus here: the full start decides (Qt's bus lookup knows more ways to one).
  if (sd_bus_open_user(&bus) < 0) return result;
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error{};  // SD_BUS_ERROR_NULL is a C compound literal
  int rc =
      sd_bus_message_new_method_call(bus, &call, UrlHandoffBus::kService, UrlHandoffBus::kPath,
                                     UrlHandoffBus::kInterface, urls.empty() ? "Reopen" : "Open");
  // The bus must not start anything for the name: nobody holding it means this start runs.
  if (rc >= 0) rc = sd_bus_message_set_auto_start(call, 0);
  if (rc >= 0 && !urls.empty()) {
    std::vector<const char*> list;
    for (const std::string& u : urls) list.push_back(u.c_str());
    list.push_back(nullptr);
    rc = sd_bus_message_append_strv(call, const_cast<char**>(list.data()));
  }
  // A call this client cannot build (a URL that is not UTF-8) is left to the full start, whose
  // hand-off replaces what is not UTF-8.
  const bool built = rc >= 0;
  if (built) rc = sd_bus_call(bus, call, 10'000'000, &error, &reply);
  if (!built) {
    result.outcome = Outcome::NoneRunning;
  } else if (rc >= 0) {
    result.outcome = Outcome::Handed;
  } else if (sd_bus_error_has_names(&error, SD_BUS_ERROR_SERVICE_UNKNOWN,
                                    SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
    result.outcome = Outcome::NoneRunning;
  } else {
    result.outcome = Outcome::Failed;
    result.error =
        sd_bus_error_is_set(&error) && error.message ? error.message : std::strerror(-rc);
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  sd_bus_flush_close_unref(bus);
#else
  (void)urls;
#endif
  return result;
}

}  // namespace vemble::plat::host
