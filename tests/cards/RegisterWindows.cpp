// The card, common-door, lift and card-preparation windows take part in the completeness check of
// the shipped texts (the lock database comes from the other areas' set-up).
#include "gui/base/WindowRegistry.h"
#include "gui/cards/CardIssueRecordForm.h"
#include "gui/cards/CardPrepForm.h"
#include "gui/cards/CheckCardForm.h"
#include "gui/cards/CommonDoorForm.h"
#include "gui/cards/LiftForm.h"
#include "gui/cards/MakeCardForm.h"
#include "gui/cards/MakeInstallCardForm.h"
#include "gui/cards/OpenDoorRecordForm.h"
#include "gui/cards/PendingCardsForm.h"

using namespace pardova;

PARDOVA_CHECK_WINDOW("CommonDoor_Form", [] { return new TCommonDoor_Form(CommonDoorWords{}); });
PARDOVA_CHECK_WINDOW("Lift_Form", [] { return new TLift_Form; });
PARDOVA_CHECK_WINDOW("CheckCardForm", [] { return new TCheckCardForm; });
PARDOVA_CHECK_WINDOW("PendingCards_Form", [] { return new TPendingCards_Form; });
PARDOVA_CHECK_WINDOW("CardPrep_Form", [] { return new TCardPrep_Form; });
PARDOVA_CHECK_WINDOW("OpenDoorRecord_Form", [] { return new TOpenDoorRecord_Form; });
PARDOVA_CHECK_WINDOW("MC_R_From", [] { return new TMC_R_From; });
PARDOVA_CHECK_WINDOW("MakeCard_Form", [] { return new TMakeCard_Form; });
PARDOVA_CHECK_WINDOW("MakeInstallCard_Form", [] { return new TMakeInstallCard_Form; });
