"""The texts of the program's messages, byte for byte as the program makes them: Button1 shows
ONE_D three times, Button2 shows TWO_D once."""

ONE_D = "tablica:\n0 1 2 3 4 "
TWO_D = "tablica:\n0 1 2 \n1 2 3 \n"
