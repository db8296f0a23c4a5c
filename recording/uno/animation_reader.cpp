#include "animation_reader.h"

#include <algorithm>

#include <com/sun/star/animations/AnimationNodeType.hpp>
#include <com/sun/star/animations/Event.hpp>
#include <com/sun/star/animations/Timing.hpp>
#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/presentation/EffectNodeType.hpp>

namespace slidora::uno {

namespace css = com::sun::star;
using namespace css::uno;
using css::animations::XAnimationNode;

namespace {

// Begin and Duration may be void, a number, INDEFINITE, an event or a list of these; only a number (the
// first one in a list, or an event's offset) counts as time, everything else as 0.
double Seconds(const Any& value) {
    double d = 0.0;
    if (value >>= d)
        return d;
    css::animations::Event event;
    if (value >>= event)
        return Seconds(event.Offset);
    Sequence<Any> list;
    if (value >>= list) {
        for (const Any& item : list) {
            if (item >>= d)
                return d;
            if (item >>= event)
                return Seconds(event.Offset);
        }
    }
    return 0.0;
}

std::vector<Reference<XAnimationNode>> Children(const Reference<XAnimationNode>& node) {
    std::vector<Reference<XAnimationNode>> out;
    Reference<css::container::XEnumerationAccess> access(node, UNO_QUERY);
    if (!access.is())
        return out;
    Reference<css::container::XEnumeration> e = access->createEnumeration();
    while (e.is() && e->hasMoreElements()) {
        Reference<XAnimationNode> child(e->nextElement(), UNO_QUERY);
        if (child.is())
            out.push_back(child);
    }
    return out;
}

// The time from a node's start to the end of its last animating child, times its repeat count. Sounds
// and commands play alongside and take no time of their own here.
double ActiveLength(const Reference<XAnimationNode>& node) {
    double length = 0.0;
    const auto children = Children(node);
    if (children.empty()) {
        length = Seconds(node->getDuration());
    } else {
        for (const auto& child : children) {
            const sal_Int16 type = child->getType();
            if (type == css::animations::AnimationNodeType::AUDIO ||
                type == css::animations::AnimationNodeType::COMMAND) {
                continue;
            }
            length = std::max(length, Seconds(child->getBegin()) + ActiveLength(child));
        }
    }
    double repeat = 0.0;
    if ((node->getRepeatCount() >>= repeat) && repeat > 0.0)
        length *= repeat;
    return length;
}

bool IsEffect(sal_Int16 t) {
    using namespace css::presentation::EffectNodeType;
    return t == ON_CLICK || t == WITH_PREVIOUS || t == AFTER_PREVIOUS;
}

void CollectEffects(const Reference<XAnimationNode>& node, SlideTimeline& out, int depth) {
    for (const auto& child : Children(node)) {
        const sal_Int16 t = NodeType(child);
        if (IsEffect(t)) {
            out.effects.push_back({t, ActiveLength(child), Seconds(child->getBegin())});
        } else if (depth < 2) {
            CollectEffects(child, out, depth + 1);  // click group, then with-group
        }
    }
}

}  // namespace

sal_Int16 NodeType(const Reference<XAnimationNode>& node) {
    const Sequence<css::beans::NamedValue> data = node->getUserData();
    for (const auto& nv : data) {
        sal_Int16 t = 0;
        if (nv.Name == "node-type" && (nv.Value >>= t))
            return t;
    }
    return css::presentation::EffectNodeType::DEFAULT;
}

SlideTimeline ReadSlideTimeline(const Reference<XAnimationNode>& root) {
    SlideTimeline timeline;
    if (!root.is())
        return timeline;
    for (const auto& child : Children(root)) {
        if (NodeType(child) == css::presentation::EffectNodeType::MAIN_SEQUENCE) {
            CollectEffects(child, timeline, 0);
        }
    }
    return timeline;
}

}  // namespace slidora::uno
