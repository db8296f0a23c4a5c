#include "uno_connection.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>

namespace slidora::uno {

using namespace css::uno;
using rtl::OUString;

std::string ToUtf8(const OUString& s) {
    return rtl::OUStringToOString(s, RTL_TEXTENCODING_UTF8).getStr();
}

namespace {

OUString FromUtf8(const std::string& s) {
    return OUString::fromUtf8(s.c_str());
}

// The local side of the bridge needs the office's type and service registries; it is made once per
// process, from the office installation that was found in $PATH.
Reference<XComponentContext> LocalContext(const std::string& programFolder) {
    static std::mutex mutex;  // guards context
    static Reference<XComponentContext> context;
    std::lock_guard<std::mutex> lock(mutex);
    if (context.is())
        return context;
    OUString dir;
    if (osl::FileBase::getFileURLFromSystemPath(FromUtf8(programFolder), dir) != osl::FileBase::E_None) {
        throw std::runtime_error("bad LibreOffice program folder: " + programFolder);
    }
    rtl::Bootstrap::set("URE_INTERNAL_LIB_DIR", dir);
    rtl::Bootstrap::set("LO_LIB_DIR", dir);
    rtl::Bootstrap::set("URE_BIN_DIR", dir);
    rtl::Bootstrap::set("BRAND_BASE_DIR", dir + "/..");
    rtl::Bootstrap::set("UNO_TYPES", dir + "/types.rdb " + dir + "/types/offapi.rdb");
    rtl::Bootstrap::set("UNO_SERVICES", dir + "/services.rdb");
    try {
        context = cppu::defaultBootstrap_InitialComponentContext();
    } catch (const Exception& e) {
        throw std::runtime_error("cannot set up the LibreOffice connection: " + ToUtf8(e.Message));
    }
    return context;
}

}  // namespace

OUString FileUrl(const std::string& path) {
    const std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    OUString url;
    if (osl::FileBase::getFileURLFromSystemPath(FromUtf8(absolute), url) != osl::FileBase::E_None) {
        throw std::runtime_error("bad file path: " + path);
    }
    return url;
}

namespace {

struct StartFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

OfficeConnection::OfficeConnection(const std::vector<std::pair<std::string, std::string>>& environment,
                                   int connectTimeoutMs) {
    // An office that dies before it answers (seen now and then on a first start with a new profile) is
    // started once more; every other failure is final.
    for (int attempt = 1;; ++attempt) {
        try {
            connect(environment, connectTimeoutMs);
            return;
        } catch (const StartFailure& e) {
            if (attempt == 2)
                throw std::runtime_error(e.what());
        }
    }
}

void OfficeConnection::connect(const std::vector<std::pair<std::string, std::string>>& environment,
                               int connectTimeoutMs) {
    process_ = std::make_unique<OfficeProcess>(environment);
    try {
        Reference<XComponentContext> local = LocalContext(process_->programFolder());
        Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(local);
        const OUString url = FromUtf8(process_->connectUrl());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectTimeoutMs);
        for (;;) {
            if (!process_->alive())
                throw StartFailure("LibreOffice exited while starting");
            try {
                context_.set(resolver->resolve(url), UNO_QUERY_THROW);
                process_->rememberSockets();
                break;
            } catch (const css::connection::NoConnectException&) {
            }
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("LibreOffice did not answer within " +
                                         std::to_string(connectTimeoutMs / 1000) + " s");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    } catch (const Exception& e) {
        process_->stop();
        throw std::runtime_error("cannot connect to LibreOffice: " + ToUtf8(e.Message));
    } catch (...) {
        process_->stop();
        throw;
    }
}

OfficeConnection::~OfficeConnection() {
    // terminate() is a remote call that may never return from a stuck office; it runs aside and the
    // process group is ended after a bounded wait either way, which also releases that call.
    if (context_.is() && process_->alive()) {
        Reference<XComponentContext> ctx = context_;
        auto done = std::async(std::launch::async, [ctx] {
            try {
                css::frame::Desktop::create(ctx)->terminate();
            } catch (...) {
                // a terminating office drops the connection; the group is ended below regardless
            }
        });
        done.wait_for(std::chrono::seconds(10));
        process_->stop(8000);
        done.wait();
    }
    context_.clear();
    process_->stop();
}

}  // namespace slidora::uno
