#include "config/config_writer.h"

void ConfigWriter::save(const Config& config) {
  thread_.post([config] {
    // Like any failed write, a failure leaves the previous file in place; the next change tries
    // again.
    Config::save(config);
  });
}
