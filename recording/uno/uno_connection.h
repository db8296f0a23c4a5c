#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <com/sun/star/uno/XComponentContext.hpp>

#include "office_process.h"

namespace slidora::uno {

namespace css = com::sun::star;

// An office process of our own and the component context of the connection to it. Constructing starts
// the office and connects in a bounded retry loop that gives up when the process dies; destroying asks
// the office to terminate, then ends its process group whatever the answer.
class OfficeConnection {
  public:
    explicit OfficeConnection(const std::vector<std::pair<std::string, std::string>>& environment = {},
                              int connectTimeoutMs = 60000);
    ~OfficeConnection();
    OfficeConnection(const OfficeConnection&) = delete;
    OfficeConnection& operator=(const OfficeConnection&) = delete;

    const css::uno::Reference<css::uno::XComponentContext>& context() const { return context_; }
    bool alive() { return process_->alive(); }

  private:
    void connect(const std::vector<std::pair<std::string, std::string>>& environment, int connectTimeoutMs);

    std::unique_ptr<OfficeProcess> process_;
    css::uno::Reference<css::uno::XComponentContext> context_;
};

// Makes a file URL from a local path (made absolute first).
rtl::OUString FileUrl(const std::string& path);
std::string ToUtf8(const rtl::OUString& s);

}  // namespace slidora::uno
