// Installing a new speed-camera database from the card.
#pragma once

void AppPeloraDBFileCheck();
void AppSpeedCamDBFileCheck(int startup);
