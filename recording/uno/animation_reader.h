#pragma once

#include <com/sun/star/animations/XAnimationNode.hpp>

#include "timeline.h"

namespace slidora::uno {

// Reads a slide's main sequence from its animation root (timing root -> main sequence -> click groups
// -> with-groups -> effects). Interactive sequences are passed over.
SlideTimeline ReadSlideTimeline(
    const com::sun::star::uno::Reference<com::sun::star::animations::XAnimationNode>& root);

}  // namespace slidora::uno
