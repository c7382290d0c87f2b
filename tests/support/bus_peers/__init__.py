"""Peers on a bus that misbehave, for the tests of what the program does with them."""
