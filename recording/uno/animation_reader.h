#pragma once

#include <com/sun/star/animations/XAnimationNode.hpp>

#include "timeline.h"

namespace slidora::uno {

// The effect node type (EffectNodeType) an animation node carries in its user data; DEFAULT when none.
sal_Int16 NodeType(const com::sun::star::uno::Reference<com::sun::star::animations::XAnimationNode>& node);

// Reads a slide's main sequence from its animation root (timing root -> main sequence -> click groups
// -> with-groups -> effects). Interactive sequences are passed over.
SlideTimeline ReadSlideTimeline(
    const com::sun::star::uno::Reference<com::sun::star::animations::XAnimationNode>& root);

}  // namespace slidora::uno
