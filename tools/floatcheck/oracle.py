#!/usr/bin/env python3
"""Checks FloatToStr on long double values of the target's own format against texts worked out
here with Python's exact integers, which share nothing with the program's conversion.

    oracle.py [--random N] [--seed S] [--jobs J] [--hard-step K] FLOATCHECK [PREFIX...]

FLOATCHECK is the floatcheck program of the build; PREFIX, when given, is the command it runs
under (an emulator: qemu-aarch64-static -L SYSROOT). The format comes from `floatcheck --format`.
The values checked: every hard case (for every power of ten of the format's range, the values
nearest it, nearest the ties on either side of it, 10^n * (1 - 5E-16) and 10^n * (1 + 5E-15),
and nearest fifteen 9s then 5; the smallest and largest subnormals and normal values, the
largest value; exact ties of sixteen digits, small and large), both signs, every K-th power of ten when --hard-step K is
given; then N values of random mantissas with exponents drawn evenly over the whole range,
subnormals included. Prints the count, the first mismatches, the time, and ends with status 1 on
any mismatch.
"""
import argparse
import concurrent.futures
import functools
import os
import random
import subprocess
import sys
import time


class Format:
    """A binary floating-point format as std::numeric_limits describes it: DIGITS mantissa bits,
    normal values from 2^(MIN_EXPONENT - 1) to below 2^MAX_EXPONENT."""

    def __init__(self, digits, min_exponent, max_exponent):
        self.digits = digits
        self.min_exponent = min_exponent
        self.max_exponent = max_exponent
        # Every finite value is m * 2^e with m < 2^digits and e from the subnormals' up.
        self.lowest_exponent = min_exponent - digits
        self.highest_exponent = max_exponent - digits

    def name(self):
        return {64: "x87 extended", 113: "IEEE binary128", 53: "IEEE double"}.get(self.digits, "unknown")

    def normalised(self, m, e):
        """m * 2^e as the format holds it exactly: (m, e) with m < 2^digits, or None where it does
        not fit (too large, too small or too many bits)."""
        if m == 0:
            return None
        while m >= 1 << self.digits:
            if m & 1:
                return None
            m >>= 1
            e += 1
        while e < self.lowest_exponent:
            if m & 1:
                return None
            m >>= 1
            e += 1
        if m == 0 or e > self.highest_exponent:
            return None
        return m, e

    def nearest(self, numerator, denominator):
        """The values of the format on either side of numerator / denominator (> 0), and those
        one step further out: up to four (m, e)."""
        # 2^(b-1) <= n/d < 2^b
        b = numerator.bit_length() - denominator.bit_length()  # n/d is above 2^(b-1), below 2^(b+1)
        if numerator << max(0, -b) >= denominator << max(0, b):
            b += 1
        e = max(b - self.digits, self.lowest_exponent)
        m = scaled_floor(numerator, denominator, e)
        found = []
        for candidate in (m - 1, m, m + 1, m + 2):
            value = self.normalised(candidate, e) if candidate > 0 else None
            if value is not None:
                found.append(value)
        return found


def scaled_floor(numerator, denominator, e):
    """floor(numerator / denominator / 2^e)."""
    if e >= 0:
        return numerator // (denominator << e)
    return (numerator << -e) // denominator


@functools.lru_cache(maxsize=None)
def power_of_ten(n):
    return 10**n


def leading_digits(m, e):
    """The first sixteen significant digits of m * 2^e (m > 0), cut off rather than rounded, and
    the decimal exponent: the value is 0.d1 d2 ... d16 ... * 10^point."""
    bits = m.bit_length() + e  # 2^(bits - 1) <= value < 2^bits
    point = (bits * 30103) // 100000 + 1  # within one of the true exponent
    while True:
        shift = 16 - point  # q = floor(value * 10^shift)
        numerator, denominator = m, 1
        if shift >= 0:
            numerator *= power_of_ten(shift)
        else:
            denominator = power_of_ten(-shift)
        if e >= 0:
            numerator <<= e
        else:
            denominator <<= -e
        q = numerator // denominator
        if q >= power_of_ten(16):
            point += 1
        elif q < power_of_ten(15):
            point -= 1
        else:
            return str(q), point


def expected_text(negative, m, e):
    """The general format with 15 significant digits, "." as separator, halfway away from zero."""
    digits, point = leading_digits(m, e)
    kept = int(digits[:15])
    if digits[15] >= "5":
        kept += 1
        if kept == power_of_ten(15):
            kept //= 10
            point += 1
    text = str(kept).rstrip("0")
    sign = "-" if negative else ""
    if -3 <= point <= 15:
        if point <= 0:
            return sign + "0." + "0" * -point + text
        if len(text) <= point:
            return sign + text + "0" * (point - len(text))
        return sign + text[:point] + "." + text[point:]
    return sign + text[0] + ("." + text[1:] if len(text) > 1 else "") + "E" + str(point - 1)


def hard_cases(fmt, step, rng):
    """The values where a conversion goes wrong first, as (m, e), positive."""
    cases = []
    smallest = 1 << (fmt.digits - 1)
    largest = (1 << fmt.digits) - 1
    cases += [(1, fmt.lowest_exponent), (2, fmt.lowest_exponent), (3, fmt.lowest_exponent)]  # the smallest subnormals
    cases += [(smallest - 1, fmt.lowest_exponent), (smallest, fmt.lowest_exponent), (smallest + 1, fmt.lowest_exponent)]
    cases += [(largest, fmt.highest_exponent), (largest - 1, fmt.highest_exponent), (smallest, fmt.highest_exponent)]
    # Every power of ten the format reaches, the ties of fifteen digits on either side of it, and
    # fifteen 9s then 5 below it.
    low = ((fmt.lowest_exponent * 30103) // 100000) - 1
    high = (fmt.max_exponent * 30103) // 100000 + 1
    for n in range(low, high + 1, step):
        for digits16, scale in ((10**15, n - 15), (10**16 - 5, n - 16), (10**15 + 5, n - 15), (999999999999999, n - 15)):
            numerator, denominator = (digits16 * power_of_ten(scale), 1) if scale >= 0 else (digits16, power_of_ten(-scale))
            cases += fmt.nearest(numerator, denominator)
    # Exact ties: m * 2^-k with m odd has the digits of m * 5^k; sixteen of them end in 5.
    for k in range(1, 60):
        five = 5**k
        for m in range(10**15 // five | 1, min(10**16 // five, 1 << fmt.digits), max(1, (10**16 // five) // 97) | 1):
            if m & 1 and len(str(m * five)) == 16:
                value = fmt.normalised(m, -k)
                if value is not None:
                    cases.append(value)
    # ... and large ones: sixteen digits ending in 5, times 10^j, where the format holds them.
    for j in range(0, 60):
        for _ in range(40):
            value = fmt.normalised((rng.randrange(10**14, 10**15) * 10 + 5) * 5**j, j)
            if value is not None:
                cases.append(value)
    return cases


def random_cases(fmt, count, rng):
    """COUNT values with random mantissas, their exponents drawn evenly over the whole range."""
    cases = []
    while len(cases) < count:
        e = rng.randint(fmt.lowest_exponent, fmt.highest_exponent)
        m = rng.getrandbits(fmt.digits) | (1 << (fmt.digits - 1)) if e > fmt.lowest_exponent else rng.getrandbits(fmt.digits)
        value = fmt.normalised(m, e) if m else None
        if value is not None:
            cases.append(value)
    return cases


def convert(command, cases):
    """FloatToStr of each case, from the program."""
    lines = "".join(f"{int(negative)} {m:x} {e}\n" for negative, m, e in cases)
    result = subprocess.run(command + ["--texts"], input=lines, capture_output=True, text=True, check=False)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} --texts ended with status {result.returncode}: {result.stderr.strip()}")
    texts = result.stdout.split("\n")[:-1]
    if len(texts) != len(cases):
        raise RuntimeError(f"{' '.join(command)} --texts gave {len(texts)} texts for {len(cases)} values")
    return texts


def check_chunk(command, cases):
    texts = convert(command, cases)
    return [(case, text, expected_text(*case)) for case, text in zip(cases, texts) if text != expected_text(*case)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--random", type=int, default=100000, help="random values to check (default 100000)")
    parser.add_argument("--seed", type=int, default=20270103)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--hard-step", type=int, default=1, help="check every K-th power of ten only")
    parser.add_argument("command", nargs="+", help="FLOATCHECK, or PREFIX... FLOATCHECK")
    arguments = parser.parse_args()
    # The program is last: what comes before it is the emulator that runs it.
    command = arguments.command[1:] + arguments.command[:1] if len(arguments.command) > 1 else arguments.command

    start = time.monotonic()
    described = subprocess.run(command + ["--format"], capture_output=True, text=True, check=False).stdout.split()
    if described[:2] != ["long", "double:"] or len(described) != 5:
        print(f"oracle.py: {' '.join(command)} --format did not describe a format: {described}", file=sys.stderr)
        return 2
    fmt = Format(*map(int, described[2:]))
    rng = random.Random(arguments.seed)
    hard_values = hard_cases(fmt, arguments.hard_step, rng)
    cases = [(negative, m, e) for negative in (False, True) for m, e in hard_values]
    hard = len(cases)
    cases += [(rng.random() < 0.5, m, e) for m, e in random_cases(fmt, arguments.random, rng)]

    chunk = max(1000, len(cases) // (arguments.jobs * 4) + 1)
    chunks = [cases[i:i + chunk] for i in range(0, len(cases), chunk)]
    mismatches = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=arguments.jobs) as pool:
        for found in pool.map(check_chunk, [command] * len(chunks), chunks):
            mismatches += found
    for (negative, m, e), text, expected in mismatches[:10]:
        print(f"mismatch: {'-' if negative else ''}0x{m:x} * 2^{e}: FloatToStr \"{text}\", exact \"{expected}\"")
    print(f"checked {len(cases)} values of the {fmt.name()} long double ({fmt.digits}-bit mantissa, "
          f"2^{fmt.lowest_exponent} to below 2^{fmt.max_exponent}; {hard} hard cases, {len(cases) - hard} random) "
          f"in {time.monotonic() - start:.1f} s on {arguments.jobs} processes: {len(mismatches)} mismatches")
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
