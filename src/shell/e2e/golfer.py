"""The scripted golfer of the desktop's round tests: it asks for the full status (I), aims
against the crosswind and plays each shot with three real Space presses timed from the club's
charge and tick. What it knows of the bag, the wind, the weather and the green, and the words it
listens for, are in tests/golfer/golfer.json, which the browser's golfer reads too. The few
lines that turn the file into a power and aim steps exist in both languages; tests/golfer/
cases.json holds both to the same decisions. Only the browser's golfer also learns as it plays
(the hole's wind from the metres announced, its presses' delay on the way to the page, the
shortest putt): here the three presses go in one xdotool run with exact gaps."""
import json
import math
import os
import re

from e2e_base import REPO, E2EFailure, check, log

with open(os.path.join(REPO, "tests", "golfer", "golfer.json"), encoding="utf-8") as _f:
    PLAYBOOK = json.load(_f)
HEARS = PLAYBOOK["listens_for"]
_WIND = PLAYBOOK["wind"]

# The bag: name -> (min_dist m, max_dist m, max_charge s, period s).
CLUBS = {name: (c["min_m"], c["max_m"], c["full_charge_s"], c["tick_period_s"])
         for name, c in PLAYBOOK["clubs"].items()}
# A typical wind speed (km/h) for each spoken strength.
WIND_KMH = _WIND["speed_kmh"]
AIM_STEP_DEG = PLAYBOOK["aim_step_deg"]


def _word_factor(text, table):
    """The factor of the first word of table found in text (1 when none is)."""
    return next((f for word, f in table.items() if word in text), 1.0)


class Status:
    """The spoken full status of a hole (key I)."""
    PATTERN = re.compile(HEARS["status"])

    def __init__(self, text):
        m = self.PATTERN.match(text)
        check(m is not None, "unexpected status text: %r" % text)
        fields = dict(zip(HEARS["status_fields"], m.groups()))
        self.hole = int(fields["hole"])
        self.par = int(fields["par"])
        self.strokes = int(fields["strokes"])
        self.dist = int(fields["dist"])
        self.lie = fields["lie"]
        self.slope = (fields["slope"] or "").strip()
        self.club = fields["club"]
        self.aim = fields["aim"]
        self.wind = fields["wind"]
        self.weather = fields["weather"]

    def _wind(self):
        strength, _, sense = self.wind.partition(", ")
        return WIND_KMH.get(strength, 0.0) / _WIND["reference_kmh"], sense

    def distance_factor(self):
        """Expected multiplier of the club's distance from wind, rain and the green."""
        factor = 1.0
        share, sense = self._wind()
        change = share * _WIND["length_change_at_reference"] * _WIND["length_change_share"]
        if sense == _WIND["tail"]:
            factor *= 1 + change
        elif sense == _WIND["head"]:
            factor *= 1 - change
        factor *= _word_factor(self.weather, PLAYBOOK["weather_length"])
        if self.club == PLAYBOOK["putter"]:
            factor *= _word_factor(self.weather, PLAYBOOK["green_speed_length"])
            factor *= _word_factor(self.slope, PLAYBOOK["green_slope_length"])
        return factor

    def aim_for_wind(self):
        """Whole aim steps against the crosswind (negative = left). Putts break by the slope,
        but a putt's direction never changes its length, so they go straight."""
        if self.club == PLAYBOOK["putter"]:
            return 0
        share, sense = self._wind()
        drift = share * _WIND["drift_deg_at_reference"] * _WIND["drift_share"]
        steps = int(math.floor(drift / AIM_STEP_DEG + 0.5))  # halves up, as the browser's golfer
        if sense == _WIND["from_left"]:
            return -steps
        if sense == _WIND["from_right"]:
            return steps
        return 0


def power_for(status):
    """The power that sends the ball the spoken distance, within the club's range. The spoken
    distance is rounded to whole metres: a putt of exactly that length ends within half a metre
    of the flag, where the ball drops."""
    lo, hi, _, _ = CLUBS[status.club]
    want = status.dist / status.distance_factor()
    return min(1.0, max(PLAYBOOK["min_power"], (want - lo) / (hi - lo)))


class Golfer:
    """Plays shots with three real Space presses timed from the club's power and tick."""

    def __init__(self, session, max_shots_per_hole=PLAYBOOK["max_shots_per_hole"]):
        self.s = session
        self.max_shots = max_shots_per_hole
        self.shots = []  # (hole, club, power wanted, spoken text)

    def status(self):
        mark = self.s.mark()
        self.s.key("i")
        _, text = self.s.wait_said(HEARS["status_start"], after=mark, what="full status")
        return Status(text)

    def power_for(self, status):
        return power_for(status)

    def aim(self, steps):
        if steps == 0:
            return
        mark = self.s.mark()
        self.s.key(*(["Left"] * -steps if steps < 0 else ["Right"] * steps))
        self.s.wait_said(HEARS["aim"], after=mark + abs(steps) - 1, what="aim")

    def swing(self, status):
        """The three presses for the power wanted, then the spoken result. Returns its text."""
        _, _, max_charge, period = CLUBS[status.club]
        power = self.power_for(status)
        charge_s = power * max_charge
        # Half a period after the second press the swinging tick is back at the centre.
        timing_s = period * PLAYBOOK["strike_after_ticks"]
        mark = self.s.mark()
        self.s.swing_keys(charge_s, timing_s)
        _, text = self.s.wait_said(HEARS["shot"], after=mark, what="shot announcement")
        self.shots.append((status.hole, status.club, power, text))
        log("hole %d, %s %.0f m, %s, power %.2f: %s" % (status.hole, status.lie, status.dist,
                                                        status.club, power, text))
        return text

    def play_hole(self):
        """Plays shots until the ball drops; returns (hole number, hole result text)."""
        for _ in range(self.max_shots):
            status = self.status()
            self.aim(status.aim_for_wind())
            mark = self.s.mark()
            text = self.swing(status)
            check(text.startswith("Golpe con %s, " % status.club),
                  "the shot was not played with %s: %r" % (status.club, text))
            if HEARS["holed"] in text:
                _, result = self.s.wait_said(
                    HEARS["hole_result"].replace("{hole}", str(status.hole)), after=mark,
                    what="hole result")
                return status.hole, result
        raise E2EFailure("the ball did not drop in %d shots" % self.max_shots)


def start_round(session):
    """From the menu (row 0): Enter starts a round on the only unlocked course. Returns the
    index and text of the first hole's announcement, which is queued behind the round's own
    announcement (spoken just before it, in the same key press)."""
    mark = session.mark()
    session.key("Return")
    return session.wait_said(HEARS["first_hole"], after=mark, what="hole 1 announcement")
