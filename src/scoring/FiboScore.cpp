#include "scoring/FiboScore.h"

namespace korvane {

float ZoneScore(const std::vector<TFiboZone>& zones, float ratio) {
    // The bounds are compared with the 32-bit ratio; each zone's share is formed in 64 bits and
    // the running sum is rounded to 32 bits after every zone.
    const double x = ratio;
    float acc = 0;
    for (const TFiboZone& zone : zones) {
        if (x < zone.Lower || x > zone.Upper) continue;
        double m;
        if (x > zone.Middle) {
            m = 1 - (x - zone.Middle) / (zone.Upper - zone.Middle);
        } else if (zone.Middle == zone.Lower) {
            m = 1;  // x is then exactly Middle; the slope formula would divide zero by zero
        } else {
            m = 1 - (zone.Middle - x) / (zone.Middle - zone.Lower);
        }
        acc = static_cast<float>(static_cast<double>(acc) + m * zone.Weight * 100);
    }
    return acc;
}

double FiboScore(const TFibo& table, const EvaluationState& state, const std::string& key) {
    const TRatioMatrix& ratios = key == "TimeFibo" ? state.TimeRatio : state.LengthRatio;
    double sum = 0;
    for (int i = 1; i <= 5; ++i) {
        for (int j = 1; j <= 5; ++j) {
            const double ratio = ratios[i][j];
            const std::vector<TFiboZone>& zones = table.Scr[i][j];
            if (ratio == -1 || zones.empty()) continue;
            sum += ZoneScore(zones, static_cast<float>(ratio));
        }
    }
    return sum;
}

}  // namespace korvane
