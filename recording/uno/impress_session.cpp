// The office side of the recording: one office process of our own, one presentation at a time, and the
// slide show with the thread that keeps its engine running. Built as a module loaded at run time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <com/sun/star/animations/XAnimationNodeSupplier.hpp>
#include <com/sun/star/awt/AsyncCallback.hpp>
#include <com/sun/star/awt/XCallback.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/presentation/XPresentation2.hpp>
#include <com/sun/star/presentation/XPresentationSupplier.hpp>
#include <com/sun/star/presentation/XSlideShow.hpp>
#include <com/sun/star/presentation/XSlideShowController.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>

#include "animation_reader.h"
#include "office_api.h"
#include "uno_connection.h"

namespace slidora::uno {

using namespace css::uno;
using css::beans::PropertyValue;
using rtl::OUString;

namespace {

PropertyValue Prop(const char* name, const Any& value) {
    PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// Answers every question the office asks while loading (repair a damaged file, pick a filter, enter a
// password) with "abort", so a bad file fails the load instead of waiting for a user who is not there.
class AbortingInteractionHandler : public cppu::WeakImplHelper1<css::task::XInteractionHandler> {
  public:
    void SAL_CALL handle(const Reference<css::task::XInteractionRequest>& request) override {
        if (!request.is())
            return;
        for (const auto& c : request->getContinuations()) {
            Reference<css::task::XInteractionAbort> abort(c, UNO_QUERY);
            if (abort.is()) {
                abort->select();
                return;
            }
        }
    }
};

// The show engine neither paints nor advances by itself here; its update() must be called on the
// office's main thread, which the asynchronous callback service provides. One request is in flight at a
// time; notify() runs on the office's main thread through the bridge.
class ShowDriver : public cppu::WeakImplHelper1<css::awt::XCallback> {
  public:
    ShowDriver(const Reference<XComponentContext>& ctx, const Reference<css::presentation::XSlideShow>& show)
        : async_(css::awt::AsyncCallback::create(ctx)), show_(show) {}
    // A driver released without stop() must not leave its thread running on a freed object.
    ~ShowDriver() override {
        try {
            stop();
        } catch (...) {
        }
    }

    void start() {
        thread_ = std::thread([this] { run(); });
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable())
            thread_.join();
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(5), [this] { return !pending_; });
        show_.clear();
    }

    void SAL_CALL notify(const Any&) override {
        Reference<css::presentation::XSlideShow> show;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!stopping_)
                show = show_;
        }
        try {
            double next = 0.0;
            if (show.is())
                show->update(next);
        } catch (...) {
            // the show ended under us; the next request sees stopping_ or fails the same way
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_ = false;
        }
        cv_.notify_all();
    }

  private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            if (!pending_) {
                pending_ = true;
                lock.unlock();
                try {
                    async_->addCallback(this, Any());
                } catch (...) {
                    lock.lock();
                    pending_ = false;
                    break;  // the office went away
                }
                lock.lock();
            }
            cv_.wait_for(lock, std::chrono::milliseconds(16), [this] { return stopping_; });
        }
    }

    Reference<css::awt::XRequestCallback> async_;
    std::mutex mutex_;  // protects show_, pending_, stopping_
    std::condition_variable cv_;
    Reference<css::presentation::XSlideShow> show_;
    bool pending_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

std::string Describe(const Exception& e) {
    return ToUtf8(e.Message);
}

class ImpressSession final : public PresentationOffice {
  public:
    explicit ImpressSession(const OfficeEnvironment& environment)
        : office_(std::make_unique<OfficeConnection>(environment)) {}

    ~ImpressSession() override {
        try {
            closePresentation();
        } catch (...) {
            // the office is ended below in any case
        }
        office_.reset();
    }

    void openPresentation(const std::string& path) override {
        closePresentation();
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            throw std::runtime_error("The presentation file does not exist: " + path);
        }
        Reference<css::lang::XComponent> doc;
        try {
            Reference<css::frame::XDesktop2> desktop = css::frame::Desktop::create(office_->context());
            const std::vector<PropertyValue> args{
                // A hidden document crashes the office when its show starts; the show covers the window.
                Prop("Hidden", Any(false)),
                Prop("ReadOnly", Any(true)),
                Prop("MacroExecutionMode", Any(css::document::MacroExecMode::NEVER_EXECUTE)),
                Prop("InteractionHandler",
                     Any(Reference<css::task::XInteractionHandler>(new AbortingInteractionHandler))),
            };
            doc = desktop->loadComponentFromURL(FileUrl(path), "_blank", 0,
                                                Sequence<PropertyValue>(args.data(), args.size()));
        } catch (const Exception& e) {
            throw std::runtime_error("LibreOffice cannot open the presentation " + path + ": " + Describe(e));
        }
        if (!doc.is()) {
            throw std::runtime_error("LibreOffice cannot open " + path +
                                     ": it is damaged or not a presentation");
        }
        Reference<css::lang::XServiceInfo> info(doc, UNO_QUERY);
        if (!info.is() || !info->supportsService("com.sun.star.presentation.PresentationDocument")) {
            closeDocument(doc);
            throw std::runtime_error("The file is not a presentation: " + path);
        }
        doc_ = doc;
    }

    int slideCount() override {
        try {
            return pages()->getCount();
        } catch (const Exception& e) {
            throw std::runtime_error("cannot read the slides: " + Describe(e));
        }
    }

    SlideSize slideSize() override {
        try {
            Reference<css::drawing::XDrawPages> all = pages();
            if (all->getCount() == 0)
                return {};
            Reference<css::beans::XPropertySet> page(all->getByIndex(0), UNO_QUERY_THROW);
            sal_Int32 width = 0, height = 0;
            page->getPropertyValue("Width") >>= width;
            page->getPropertyValue("Height") >>= height;
            return {width, height};
        } catch (const Exception& e) {
            throw std::runtime_error("cannot read the slide size: " + Describe(e));
        }
    }

    std::vector<SlideTimeline> readTimeline() override {
        std::vector<SlideTimeline> slides;
        try {
            Reference<css::drawing::XDrawPages> all = pages();
            for (sal_Int32 i = 0; i < all->getCount(); ++i) {
                Reference<css::animations::XAnimationNodeSupplier> supplier(all->getByIndex(i), UNO_QUERY);
                slides.push_back(ReadSlideTimeline(supplier.is() ? supplier->getAnimationNode() : nullptr));
            }
        } catch (const Exception& e) {
            throw std::runtime_error("cannot read the animation timeline: " + Describe(e));
        }
        return slides;
    }

    void startShow() override {
        stopShow();
        try {
            Reference<css::presentation::XPresentationSupplier> supplier(doc_, UNO_QUERY_THROW);
            Reference<css::presentation::XPresentation2> show(supplier->getPresentation(), UNO_QUERY_THROW);
            Reference<css::beans::XPropertySet> props(show, UNO_QUERY_THROW);
            props->setPropertyValue("IsFullScreen", Any(true));
            props->setPropertyValue("IsEndless", Any(false));
            props->setPropertyValue("IsAlwaysOnTop", Any(true));
            props->setPropertyValue("IsAutomatic", Any(false));
            props->setPropertyValue("StartWithNavigator", Any(false));
            props->setPropertyValue("UsePen", Any(false));
            props->setPropertyValue("FirstPage", Any(OUString()));
            show->start();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            Reference<css::presentation::XSlideShowController> controller;
            while (!controller.is()) {
                if (std::chrono::steady_clock::now() > deadline) {
                    throw std::runtime_error("the slide show did not start within 30 s");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (show->isRunning())
                    controller = show->getController();
            }
            Reference<css::presentation::XSlideShow> engine = controller->getSlideShow();
            if (!engine.is())
                throw std::runtime_error("the slide show has no engine");
            presentation_ = show;
            controller_ = controller;
            driver_ = new ShowDriver(office_->context(), engine);
            driver_->start();
        } catch (const Exception& e) {
            throw std::runtime_error("cannot start the slide show: " + Describe(e));
        }
    }

    bool showRunning() override {
        try {
            return presentation_.is() && presentation_->isRunning();
        } catch (const Exception&) {
            return false;
        }
    }

    int currentSlide() override {
        try {
            return controller_.is() && controller_->isRunning() ? controller_->getCurrentSlideIndex() : -1;
        } catch (const Exception&) {
            return -1;
        }
    }

    void stopShow() override {
        if (driver_.is()) {
            driver_->stop();
            driver_.clear();
        }
        controller_.clear();
        if (presentation_.is()) {
            try {
                presentation_->end();
            } catch (const Exception&) {
                // the show may have ended by itself
            }
            presentation_.clear();
        }
    }

    void closePresentation() override {
        stopShow();
        if (doc_.is()) {
            Reference<css::lang::XComponent> doc = doc_;
            doc_.clear();
            closeDocument(doc);
        }
    }

  private:
    Reference<css::drawing::XDrawPages> pages() {
        if (!doc_.is())
            throw std::runtime_error("no presentation is open");
        Reference<css::drawing::XDrawPagesSupplier> supplier(doc_, UNO_QUERY_THROW);
        return supplier->getDrawPages();
    }

    static void closeDocument(const Reference<css::lang::XComponent>& doc) {
        try {
            Reference<css::util::XCloseable> closeable(doc, UNO_QUERY);
            if (closeable.is()) {
                closeable->close(true);
            } else {
                doc->dispose();
            }
        } catch (const Exception&) {
            // a document that refuses to close goes with the office process
        }
    }

    std::unique_ptr<OfficeConnection> office_;
    Reference<css::lang::XComponent> doc_;
    Reference<css::presentation::XPresentation2> presentation_;
    Reference<css::presentation::XSlideShowController> controller_;
    rtl::Reference<ShowDriver> driver_;
};

}  // namespace

}  // namespace slidora::uno

extern "C" __attribute__((visibility("default"))) slidora::PresentationOffice*
SlidoraCreatePresentationOffice(const slidora::OfficeEnvironment& environment, std::string* error) {
    try {
        return new slidora::uno::ImpressSession(environment);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
    } catch (const com::sun::star::uno::Exception& e) {
        if (error)
            *error = slidora::uno::ToUtf8(e.Message);
    } catch (...) {
        if (error)
            *error = "unknown error while starting LibreOffice";
    }
    return nullptr;
}
