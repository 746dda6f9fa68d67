// Hand-back of the shape scores to the data object.
#include "global/global.h"
#include "shape.h"

namespace kervano {

void StoreShapePhenotypes(IKERVANO_DATA& data, const T_MetaPhenoPop& scores) {
    data.InitiallizeMetaPhenoPop(Variant(scores));
}

}  // namespace kervano
