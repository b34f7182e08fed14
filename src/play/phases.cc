// The phases and the status fields. Any thread (see phases.h).
#include "play/phases.h"

namespace brivelo {

// Lookups search by the phase field, so row order does not affect them. A new Phase needs a row
// here and a larger size here and in phases.h; too few rows would still compile, leaving blank
// ones at the end.
const std::array<PhaseName, 11> PHASE_NAMES = {{
    {Phase::menu, "menu", "Menú principal"},
    {Phase::courseselect, "courseselect", "Eligiendo campo"},
    {Phase::soundschool, "soundschool", "Aprendiendo los sonidos"},
    {Phase::idle, "idle", "Listo para jugar"},
    {Phase::charging, "charging", "Cargando potencia"},
    {Phase::timing, "timing", "Sincronizando el golpe"},
    {Phase::resolving, "resolving", "Bola en el aire"},
    {Phase::holeComplete, "holeComplete", "Hoyo completado"},
    {Phase::roundComplete, "roundComplete", "Ronda terminada"},
    {Phase::calibration, "calibration", "Calibrando el golpe"},
    {Phase::friendssetup, "friendssetup", "Preparando la partida con amigos"},
}};

// The size is repeated in the header's declaration, so adding a field means changing both.
const std::array<StatusField, 10> STATUS_FIELDS = {{
    {"hole", "Hoyo"},
    {"par", "Par"},
    {"strokes", "Golpes en este hoyo"},
    {"total", "Golpes totales"},
    {"distance", "Distancia a la bandera"},
    {"club", "Palo"},
    {"aim", "Puntería"},
    {"wind", "Viento"},
    {"lie", "Terreno"},
    {"phase", "Fase del swing"},
}};

std::string_view phase_name(Phase phase) {
  for (const PhaseName& p : PHASE_NAMES)
    if (p.phase == phase) return p.text;
  return phase_id(phase);
}

std::string_view phase_id(Phase phase) {
  for (const PhaseName& p : PHASE_NAMES)
    if (p.phase == phase) return p.id;
  // Also what phase_name ends up returning for a phase without a row, since text and identifier
  // come from the same table.
  return "?";
}

}  // namespace brivelo
