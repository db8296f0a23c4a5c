// Writes test presentations through LibreOffice: make_presentation <file> <slides> [<file> <slides>...]
// (slide text in fixture_slides.h). The file's extension picks the format: .pptx, .ppt or .odp.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <com/sun/star/animations/AnimateSet.hpp>
#include <com/sun/star/animations/AnimationFill.hpp>
#include <com/sun/star/animations/Event.hpp>
#include <com/sun/star/animations/EventTrigger.hpp>
#include <com/sun/star/animations/ParallelTimeContainer.hpp>
#include <com/sun/star/animations/SequenceTimeContainer.hpp>
#include <com/sun/star/animations/TransitionSubType.hpp>
#include <com/sun/star/animations/TransitionType.hpp>
#include <com/sun/star/animations/XAnimationNodeSupplier.hpp>
#include <com/sun/star/animations/XTimeContainer.hpp>
#include <com/sun/star/animations/XTransitionFilter.hpp>
#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/drawing/FillStyle.hpp>
#include <com/sun/star/drawing/LineStyle.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/presentation/EffectNodeType.hpp>
#include <com/sun/star/presentation/EffectPresetClass.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include "fixture_slides.h"
#include "uno_connection.h"

namespace css = com::sun::star;
using namespace css::uno;
using namespace css::animations;
using rtl::OUString;
using slidora::uno::FileUrl;
using slidora::uno::ToUtf8;

namespace {

// Wraps an ASCII name and a value as one property, for both the hidden-load arguments and the
// store arguments in Write.
css::beans::PropertyValue Prop(const char* name, const Any& value) {
    css::beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// Adds a filled rectangle with no outline to the page. The 0xRRGGBB colour goes through unchanged
// as a sal_Int32. The shape is returned so that the background can act as a trigger and each block
// can be the target of an effect.
Reference<css::drawing::XShape> AddRect(const Reference<css::lang::XMultiServiceFactory>& factory,
                                        const Reference<css::drawing::XShapes>& page, int x, int y, int w,
                                        int h, uint32_t rgb) {
    Reference<css::drawing::XShape> shape(factory->createInstance("com.sun.star.drawing.RectangleShape"),
                                          UNO_QUERY_THROW);
    page->add(shape);
    shape->setPosition({x, y});
    shape->setSize({w, h});
    Reference<css::beans::XPropertySet> props(shape, UNO_QUERY_THROW);
    props->setPropertyValue("FillStyle", Any(css::drawing::FillStyle_SOLID));
    props->setPropertyValue("FillColor", Any(static_cast<sal_Int32>(rgb)));
    props->setPropertyValue("LineStyle", Any(css::drawing::LineStyle_NONE));
    return shape;
}

// This office's public headers lack the up-cast between references.
template <class T>
Reference<XAnimationNode> Node(const Reference<T>& r) {
    // Works by the implicit pointer conversion from T's interface to XAnimationNode. It therefore
    // compiles only for interfaces derived from it, as the time containers and XAnimate used here
    // are.
    return Reference<XAnimationNode>(r.get());
}

// setUserData replaces the whole list, so each node gets its node-type in one call. Effect nodes
// also carry the fade-in entrance preset, so the office sees them as ordinary fade-in effects.
void SetNodeType(const Reference<XAnimationNode>& node, sal_Int16 type, bool effect) {
    std::vector<css::beans::NamedValue> data{{"node-type", Any(type)}};
    if (effect) {
        data.push_back({"preset-class", Any(css::presentation::EffectPresetClass::ENTRANCE)});
        data.push_back({"preset-id", Any(OUString("ooo-entrance-fade-in"))});
    }
    node->setUserData(Sequence<css::beans::NamedValue>(data.data(), data.size()));
}

// A fade-in entrance of one shape, built the way the office itself lays out an effect node.
Reference<XAnimationNode> FadeIn(const Reference<XComponentContext>& ctx,
                                 const Reference<css::drawing::XShape>& shape,
                                 const slidora::EffectTiming& e) {
    // The effect starts e.delay seconds after its "with" group begins. HOLD keeps its end state,
    // so the block stays shown after the fade ends.
    Reference<XTimeContainer> effect(ParallelTimeContainer::create(ctx), UNO_QUERY_THROW);
    effect->setBegin(Any(e.delay));
    effect->setFill(AnimationFill::HOLD);
    // A shape-click effect has no main-sequence trigger, so it is labelled on-click inside its own
    // sequence. Any other trigger value is passed straight through as the node type.
    const bool interactive = e.triggerType == slidora::test::kTriggerShapeClick;
    SetNodeType(
        Node(effect),
        interactive ? css::presentation::EffectNodeType::ON_CLICK : static_cast<sal_Int16>(e.triggerType),
        true);

    // Makes the shape visible almost at once (after 1 ms) and holds that, so the fade below has a
    // visible shape to bring in.
    Reference<XAnimate> set = AnimateSet::create(ctx);
    set->setBegin(Any(0.0));
    set->setDuration(Any(0.001));
    set->setFill(AnimationFill::HOLD);
    set->setTarget(Any(shape));
    set->setAttributeName("Visibility");
    set->setTo(Any(OUString("visible")));
    effect->appendChild(Node(set));

    // The transition filter has no typed constructor here, so it is made by service name through
    // the service manager. A missing service throws.
    Reference<XTransitionFilter> fade(
        ctx->getServiceManager()->createInstanceWithContext("com.sun.star.animations.TransitionFilter", ctx),
        UNO_QUERY_THROW);
    // The fade takes the effect's whole duration. Mode true makes it bring the shape in rather
    // than take it out.
    fade->setDuration(Any(e.duration));
    fade->setTarget(Any(shape));
    fade->setTransition(TransitionType::FADE);
    fade->setSubtype(TransitionSubType::CROSSFADE);
    fade->setMode(true);
    fade->setDirection(true);
    effect->appendChild(Node(fade));
    return Node(effect);
}

// An effect played when the trigger shape is clicked: its own sequence beside the main one.
void AddInteractiveSequence(const Reference<XComponentContext>& ctx, const Reference<XTimeContainer>& root,
                            const Reference<css::drawing::XShape>& trigger,
                            const Reference<css::drawing::XShape>& shape, const slidora::EffectTiming& e) {
    // Repeat 0 on the click event and the click → with → effect nesting copy the layers of the
    // main sequence, with one group each for this single effect.
    Reference<XTimeContainer> sequence(SequenceTimeContainer::create(ctx), UNO_QUERY_THROW);
    SetNodeType(Node(sequence), css::presentation::EffectNodeType::INTERACTIVE_SEQUENCE, false);
    Event onClick;
    onClick.Source <<= trigger;
    onClick.Trigger = EventTrigger::ON_CLICK;
    onClick.Repeat = 0;
    sequence->setBegin(Any(onClick));
    Reference<XTimeContainer> click(ParallelTimeContainer::create(ctx), UNO_QUERY_THROW);
    click->setBegin(Any(0.0));
    Reference<XTimeContainer> with(ParallelTimeContainer::create(ctx), UNO_QUERY_THROW);
    with->setBegin(Any(0.0));
    with->appendChild(FadeIn(ctx, shape, e));
    click->appendChild(Node(with));
    sequence->appendChild(Node(click));
    // Hangs off the timing root, next to the main sequence. It is not inside the main sequence, so
    // clicks that advance the slide never start it.
    root->appendChild(Node(sequence));
}

// Main sequence -> one group per click -> one group per "after previous" run -> effects.
void BuildMainSequence(const Reference<XComponentContext>& ctx, const Reference<XAnimationNode>& root,
                       const Reference<css::drawing::XShape>& background,
                       const std::vector<Reference<css::drawing::XShape>>& shapes,
                       const std::vector<slidora::EffectTiming>& effects) {
    namespace ent = css::presentation::EffectNodeType;
    // The page's animation root must be a time container; UNO_QUERY_THROW throws otherwise.
    Reference<XTimeContainer> rootContainer(root, UNO_QUERY_THROW);
    SetNodeType(root, ent::TIMING_ROOT, false);
    Reference<XTimeContainer> main(SequenceTimeContainer::create(ctx), UNO_QUERY_THROW);
    SetNodeType(Node(main), ent::MAIN_SEQUENCE, false);
    rootContainer->appendChild(Node(main));

    // click and with are the groups that effects are currently added to. groupBegin is where the
    // current with group starts inside its click group. withLength is the longest delay+duration
    // in that with group. For "click:0.5:0;with:1.25:0;after:1:0.5", the with group gets 0.5 and
    // then 1.25. The after effect then opens a new with group at 1.25, and withLength becomes 1.5.
    Reference<XTimeContainer> click, with;
    double groupBegin = 0.0, withLength = 0.0;
    for (size_t k = 0; k < effects.size(); ++k) {
        const auto& e = effects[k];
        // Shape-click effects neither open nor extend groups. They still use shapes[k], because
        // every effect, interactive or not, has a block at the same index.
        if (e.triggerType == slidora::test::kTriggerShapeClick) {
            AddInteractiveSequence(ctx, rootContainer, background, shapes[k], e);
            continue;
        }
        // A slide whose first effect is "with" or "after" still needs a click group. It begins at
        // 0 rather than on the next click, so it plays as the slide appears.
        if (!click.is() || e.triggerType == slidora::kTriggerOnClick) {
            click.set(ParallelTimeContainer::create(ctx), UNO_QUERY_THROW);
            if (e.triggerType == slidora::kTriggerOnClick) {
                Event next;
                next.Trigger = EventTrigger::ON_NEXT;
                next.Repeat = 0;
                click->setBegin(Any(next));
            } else {
                click->setBegin(Any(0.0));
            }
            click->setFill(AnimationFill::HOLD);
            main->appendChild(Node(click));
            // A new click group starts its timing over: the next step opens a fresh with group at
            // offset 0.
            with.clear();
            groupBegin = 0.0;
            withLength = 0.0;
        }
        if (!with.is() || e.triggerType == slidora::kTriggerAfterPrevious) {
            groupBegin += withLength;
            withLength = 0.0;
            with.set(ParallelTimeContainer::create(ctx), UNO_QUERY_THROW);
            with->setBegin(Any(groupBegin));
            with->setFill(AnimationFill::HOLD);
            click->appendChild(Node(with));
        }
        with->appendChild(FadeIn(ctx, shapes[k], e));
        withLength = std::max(withLength, e.delay + e.duration);
    }
}

// The slide tone as a 16-bit mono WAV file at half scale; the saved presentation embeds it.
void WriteToneWave(const std::string& path) {
    // At 22050 samples a second, kSlideToneSeconds of 1.0 gives 22050 samples.
    constexpr int kRate = 22050;
    const int count = static_cast<int>(kRate * slidora::test::kSlideToneSeconds);
    std::vector<int16_t> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[i] =
            static_cast<int16_t>(16000 * std::sin(2 * M_PI * slidora::test::kSlideToneHz * i / kRate));
    // Builds WAV header fields byte by byte, lowest byte first, as RIFF requires whatever the host
    // byte order.
    const auto le32 = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    const auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint32_t dataBytes = static_cast<uint32_t>(count * 2);
    std::ofstream out(path, std::ios::binary);
    // Writes the 44-byte header. The RIFF size counts everything after its own 8 bytes, which is
    // 36 + data. The fmt chunk is 16 bytes: PCM (1), one channel, the sample rate, rate*2 bytes a
    // second, 2-byte frames and 16 bits per sample.
    out << "RIFF" << le32(36 + dataBytes) << "WAVE"
        << "fmt " << le32(16) << le16(1) << le16(1) << le32(kRate) << le32(kRate * 2) << le16(2) << le16(16)
        << "data" << le32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
    // Any failed open or write above leaves the stream failed, and this one check catches it.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// The extension is matched exactly, so ".PPTX" throws like any other unknown type. main reports
// the error and exits with 1.
OUString FilterFor(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    if (ext == ".pptx")
        return "Impress MS PowerPoint 2007 XML";
    if (ext == ".ppt")
        return "MS PowerPoint 97";
    if (ext == ".odp")
        return "impress8";
    throw std::invalid_argument("unknown presentation type: " + path);
}

void Write(const Reference<XComponentContext>& ctx, const std::string& path, const std::string& text) {
    // Parsing first means malformed fixture text throws before any office document is opened.
    const auto slides = slidora::test::ParseFixture(text);
    const std::string toneFile = path + ".tone.wav";
    // Removes the temporary tone file on every way out of Write, including exceptions. It holds a
    // reference to toneFile, which is declared before it and so outlives it.
    struct RemoveTone {
        const std::string& file;
        ~RemoveTone() {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    } removeTone{toneFile};
    // Loads a new, empty Impress document without showing a window.
    Reference<css::frame::XDesktop2> desktop = css::frame::Desktop::create(ctx);
    const css::beans::PropertyValue hidden = Prop("Hidden", Any(true));
    Sequence<css::beans::PropertyValue> loadArgs(&hidden, 1);
    Reference<css::lang::XComponent> doc =
        desktop->loadComponentFromURL("private:factory/simpress", "_blank", 0, loadArgs);
    Reference<css::lang::XMultiServiceFactory> factory(doc, UNO_QUERY_THROW);
    Reference<css::drawing::XDrawPages> pages =
        Reference<css::drawing::XDrawPagesSupplier>(doc, UNO_QUERY_THROW)->getDrawPages();
    // Pages the new document lacks are added by inserting after the previous index. Pages it
    // already has are reused.
    for (size_t i = 0; i < slides.size(); ++i) {
        if (i >= static_cast<size_t>(pages->getCount()))
            pages->insertNewByIndex(static_cast<sal_Int32>(i - 1));
        Reference<css::drawing::XShapes> page(pages->getByIndex(static_cast<sal_Int32>(i)), UNO_QUERY_THROW);
        Reference<css::beans::XPropertySet> pageProps(page, UNO_QUERY_THROW);
        pageProps->setPropertyValue("Layout", Any(static_cast<sal_Int16>(20)));  // blank: no placeholders
        // Clears every shape, so each slide holds only the rectangles added below and nothing else
        // can match a colour.
        while (page->getCount() > 0) {
            page->remove(Reference<css::drawing::XShape>(page->getByIndex(0), UNO_QUERY_THROW));
        }
        sal_Int32 width = 0, height = 0;
        pageProps->getPropertyValue("Width") >>= width;
        pageProps->getPropertyValue("Height") >>= height;
        if (slides[i].hidden)
            pageProps->setPropertyValue("Visible", Any(false));
        // autoAdvance stays at its default of -1 unless "auto:" was given. A value of 2.4 stores
        // Duration 2 (rounded) and HighResDuration 2.4.
        if (slides[i].autoAdvance >= 0) {
            // The office keeps whole seconds in Duration and the exact time beside it.
            pageProps->setPropertyValue("Change", Any(static_cast<sal_Int32>(1)));
            pageProps->setPropertyValue("Duration",
                                        Any(static_cast<sal_Int32>(std::lround(slides[i].autoAdvance))));
            pageProps->setPropertyValue("HighResDuration", Any(slides[i].autoAdvance));
        }
        if (slides[i].tone) {
            // One tone file serves every slide marked "tone" in this presentation, and it is
            // written only on first use.
            if (!std::filesystem::exists(toneFile))
                WriteToneWave(toneFile);
            // Played as the slide appears, with or without a visible transition.
            pageProps->setPropertyValue("Sound", Any(FileUrl(toneFile)));
        }
        // Slides without "transition:" or with a duration of 0 keep whatever transition the new
        // page had.
        if (slides[i].transition > 0) {
            pageProps->setPropertyValue("TransitionType", Any(TransitionType::FADE));
            pageProps->setPropertyValue("TransitionSubtype", Any(TransitionSubType::CROSSFADE));
            pageProps->setPropertyValue("TransitionDuration", Any(slides[i].transition));
        }
        // The full-page rectangle in the slide's colour doubles as the trigger shape for
        // shape-click effects.
        const auto background = AddRect(factory, page, 0, 0, width, height, slidora::test::SlideColor(i));
        std::vector<Reference<css::drawing::XShape>> shapes;
        // Each effect gets a centred block half the page's size. Blocks added later are drawn
        // above earlier ones, so effect k covers the blocks of the effects before it.
        for (size_t k = 0; k < slides[i].effects.size(); ++k) {
            shapes.push_back(AddRect(factory, page, width / 4, height / 4, width / 2, height / 2,
                                     slidora::test::EffectColor(k)));
        }
        // A slide with no effects gets no animation tree at all.
        if (!shapes.empty()) {
            Reference<XAnimationNodeSupplier> supplier(page, UNO_QUERY_THROW);
            BuildMainSequence(ctx, supplier->getAnimationNode(), background, shapes, slides[i].effects);
        }
    }
    Reference<css::frame::XStorable> storable(doc, UNO_QUERY_THROW);
    std::vector<css::beans::PropertyValue> store{Prop("FilterName", Any(FilterFor(path))),
                                                 Prop("Overwrite", Any(true))};
    const std::string password = slidora::test::SplitFixturePassword(text).first;
    if (!password.empty()) {
        const OUString word = OUString::createFromAscii(password.c_str());
        // .pptx takes its password through EncryptionData with the Standard cipher. .ppt and .odp
        // use the plain Password property.
        if (std::filesystem::path(path).extension() == ".pptx") {
            // The Office Open XML filter encrypts only with the password and a cipher handed over this way.
            const css::beans::NamedValue ooxml[] = {{"OOXPassword", Any(word)},
                                                    {"CryptoType", Any(OUString("Standard"))}};
            store.push_back(Prop("EncryptionData", Any(Sequence<css::beans::NamedValue>(ooxml, 2))));
        } else {
            store.push_back(Prop("Password", Any(word)));
        }
    }
    // Stores to the target URL, overwriting any existing file there. The document is then closed
    // whether or not it was modified.
    storable->storeToURL(FileUrl(path), Sequence<css::beans::PropertyValue>(store.data(), store.size()));
    Reference<css::util::XCloseable>(doc, UNO_QUERY_THROW)->close(true);
}

}  // namespace

int main(int argc, char** argv) {
    // Needs the program name plus whole file/slides pairs, so argc must be odd and at least 3.
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s <file> <slides> [<file> <slides>...]\n", argv[0]);
        return 2;
    }
    try {
        // One office connection serves every file. The first failure stops the loop, and files
        // already written stay on disk.
        slidora::uno::OfficeConnection office;
        for (int i = 1; i + 1 < argc; i += 2)
            Write(office.context(), argv[i], argv[i + 1]);
    } catch (const Exception& e) {
        std::fprintf(stderr, "make_presentation: %s\n", ToUtf8(e.Message).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_presentation: %s\n", e.what());
        return 1;
    }
    return 0;
}
