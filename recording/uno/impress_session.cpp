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
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/presentation/EffectNodeType.hpp>
#include <com/sun/star/presentation/XPresentation2.hpp>
#include <com/sun/star/presentation/XPresentationSupplier.hpp>
#include <com/sun/star/presentation/XSlideShow.hpp>
#include <com/sun/star/presentation/XSlideShowController.hpp>
#include <com/sun/star/presentation/XSlideShowListener.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>

#include "animation_reader.h"
#include "exit_cleanup.h"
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
// It remembers whether a password was asked for, so that the failed load can say why.
class AbortingInteractionHandler : public cppu::WeakImplHelper1<css::task::XInteractionHandler> {
  public:
    void SAL_CALL handle(const Reference<css::task::XInteractionRequest>& request) override {
        if (!request.is())
            return;
        // Every kind of password question (ODF, Microsoft formats, to open or to modify) is one of these.
        if (request->getRequest().getValueTypeName().indexOf("PasswordRequest") >= 0)
            askedForPassword = true;
        for (const auto& c : request->getContinuations()) {
            Reference<css::task::XInteractionAbort> abort(c, UNO_QUERY);
            if (abort.is()) {
                abort->select();
                return;
            }
        }
    }

    std::atomic<bool> askedForPassword{false};
};

// Follows the show's click steps: the show tells when an effect begins, and a new slide starts with
// none. Only main-sequence effects started by a click count; calls come on the office's threads.
class StepListener : public cppu::WeakImplHelper1<css::presentation::XSlideShowListener> {
  public:
    int step() const { return step_; }

    void SAL_CALL beginEvent(const Reference<css::animations::XAnimationNode>& node) override {
        if (IsMainSequenceClickEffect(node))
            ++step_;
    }
    void SAL_CALL endEvent(const Reference<css::animations::XAnimationNode>&) override {}
    void SAL_CALL repeat(const Reference<css::animations::XAnimationNode>&, sal_Int32) override {}
    void SAL_CALL paused() override {}
    void SAL_CALL resumed() override {}
    void SAL_CALL slideTransitionStarted() override { step_ = 0; }
    void SAL_CALL slideTransitionEnded() override {}
    void SAL_CALL slideAnimationsEnded() override {}
    void SAL_CALL slideEnded(sal_Bool) override {}
    void SAL_CALL hyperLinkClicked(const OUString&) override {}
    void SAL_CALL disposing(const css::lang::EventObject&) override {}

  private:
    static bool IsMainSequenceClickEffect(const Reference<css::animations::XAnimationNode>& node) {
        try {
            if (!node.is() || NodeType(node) != css::presentation::EffectNodeType::ON_CLICK)
                return false;
            // effect -> with-group -> click group -> main sequence
            Reference<css::animations::XAnimationNode> up = node;
            for (int level = 0; level < 3 && up.is(); ++level)
                up.set(up->getParent(), UNO_QUERY);
            return up.is() && NodeType(up) == css::presentation::EffectNodeType::MAIN_SEQUENCE;
        } catch (const Exception&) {
            return false;
        }
    }

    std::atomic<int> step_{0};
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

// Texts the program translates: kept free of paths and details.
constexpr const char* kEmptyFileMessage = "The presentation file is empty.";
constexpr const char* kPasswordMessage =
    "The presentation is protected by a password. Save a copy without a password and convert that copy.";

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
        // The office takes an empty file for a new, blank presentation.
        if (std::filesystem::file_size(path, ec) == 0 && !ec)
            throw std::runtime_error(kEmptyFileMessage);
        rtl::Reference<AbortingInteractionHandler> handler(new AbortingInteractionHandler);
        Reference<css::lang::XComponent> doc;
        try {
            Reference<css::frame::XDesktop2> desktop = css::frame::Desktop::create(office_->context());
            const std::vector<PropertyValue> args{
                // A hidden document crashes the office when its show starts; the show covers the window.
                Prop("Hidden", Any(false)),
                Prop("ReadOnly", Any(true)),
                Prop("MacroExecutionMode", Any(css::document::MacroExecMode::NEVER_EXECUTE)),
                Prop("InteractionHandler", Any(Reference<css::task::XInteractionHandler>(handler.get()))),
            };
            doc = desktop->loadComponentFromURL(FileUrl(path), "_blank", 0,
                                                Sequence<PropertyValue>(args.data(), args.size()));
        } catch (const Exception& e) {
            if (handler->askedForPassword)
                throw std::runtime_error(kPasswordMessage);
            throw std::runtime_error("LibreOffice cannot open the presentation " + path + ": " + Describe(e));
        }
        if (handler->askedForPassword) {
            if (doc.is())
                closeDocument(doc);
            throw std::runtime_error(kPasswordMessage);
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
                const Any page = all->getByIndex(i);
                Reference<css::animations::XAnimationNodeSupplier> supplier(page, UNO_QUERY);
                SlideTimeline timeline =
                    ReadSlideTimeline(supplier.is() ? supplier->getAnimationNode() : nullptr);
                ReadSlideShowing(Reference<css::beans::XPropertySet>(page, UNO_QUERY), timeline);
                slides.push_back(std::move(timeline));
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
            steps_ = new StepListener;
            controller_->addSlideShowListener(steps_.get());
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

    ShowPosition showPosition() override {
        ShowPosition position;
        if (!controller_.is() || !office_->alive())
            return position;
        try {
            // At its end the show pauses on its own end screen, still on the last slide.
            if (!controller_->isRunning() || (controller_->isPaused() && !pausedByUs_))
                return position;
            Reference<css::beans::XPropertySet> page(controller_->getCurrentSlide(), UNO_QUERY);
            sal_Int16 number = 0;
            if (!page.is() || !(page->getPropertyValue("Number") >>= number) || number < 1)
                return position;  // the end screen is no page of the file
            position.running = true;
            position.slide = number - 1;
            position.step = steps_.is() ? steps_->step() : -1;
        } catch (const Exception&) {
            position = ShowPosition();  // the show or the office went away while we asked
        }
        return position;
    }

    void pauseShow(bool paused) override {
        try {
            if (!controller_.is())
                return;
            pausedByUs_ = paused;
            if (paused)
                controller_->pause();
            else
                controller_->resume();
        } catch (const Exception& e) {
            throw std::runtime_error("cannot pause or resume the slide show: " + Describe(e));
        }
    }

    void stopShow() override {
        if (driver_.is()) {
            driver_->stop();
            driver_.clear();
        }
        if (controller_.is() && steps_.is()) {
            try {
                controller_->removeSlideShowListener(steps_.get());
            } catch (const Exception&) {
                // the show has ended already
            }
        }
        steps_.clear();
        controller_.clear();
        pausedByUs_ = false;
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

    // Whether the show plays a page, how long its transition takes, and whether it moves on from it by
    // itself, and when.
    static void ReadSlideShowing(const Reference<css::beans::XPropertySet>& page, SlideTimeline& timeline) {
        if (!page.is())
            return;
        const Reference<css::beans::XPropertySetInfo> info = page->getPropertySetInfo();
        auto has = [&](const char* name) {
            return info.is() && info->hasPropertyByName(OUString::createFromAscii(name));
        };
        bool visible = true;
        if (has("Visible") && (page->getPropertyValue("Visible") >>= visible))
            timeline.hidden = !visible;
        sal_Int16 transitionType = 0;
        double transitionSeconds = 0.0;
        if (has("TransitionType") && has("TransitionDuration") &&
            (page->getPropertyValue("TransitionType") >>= transitionType) && transitionType != 0 &&
            (page->getPropertyValue("TransitionDuration") >>= transitionSeconds) && transitionSeconds > 0) {
            timeline.transition = transitionSeconds;
        }
        sal_Int32 change = 0;  // 0 on click, 1 automatic, 2 effects automatic but the slide on click
        if (!has("Change") || !(page->getPropertyValue("Change") >>= change) || change != 1)
            return;
        double seconds = 0.0;
        sal_Int32 wholeSeconds = 0;
        if (has("HighResDuration") && (page->getPropertyValue("HighResDuration") >>= seconds)) {
            timeline.autoAdvance = seconds;
        } else if (has("Duration") && (page->getPropertyValue("Duration") >>= wholeSeconds)) {
            timeline.autoAdvance = wholeSeconds;
        }
    }

    std::unique_ptr<OfficeConnection> office_;
    Reference<css::lang::XComponent> doc_;
    Reference<css::presentation::XPresentation2> presentation_;
    Reference<css::presentation::XSlideShowController> controller_;
    rtl::Reference<ShowDriver> driver_;
    rtl::Reference<StepListener> steps_;
    bool pausedByUs_ = false;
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

// The program's list of things to end on a signal, so that the office is on it (see exit_cleanup.h).
extern "C" __attribute__((visibility("default"))) void SlidoraUseExitCleanup(
    const slidora::ExitCleanupHooks* hooks) {
    if (hooks)
        slidora::UseExitCleanupHooks(*hooks);
}
