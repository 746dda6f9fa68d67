// Hand-back of the shape scores to the data object.
#include <utility>

#include "global/global.h"
#include "shape.h"

namespace kervano {

void StoreShapePhenotypes(IKERVANO_DATA& data, const T_MetaPhenoPop& scores) {
    StoreAndReturnShapePhenotypes(data, scores);
}

T_MetaPhenoPop StoreAndReturnShapePhenotypes(IKERVANO_DATA& data, T_MetaPhenoPop scores) {
    Variant held(std::move(scores));
    data.InitiallizeMetaPhenoPop(held);
    return held.take<T_MetaPhenoPop>();
}

}  // namespace kervano
